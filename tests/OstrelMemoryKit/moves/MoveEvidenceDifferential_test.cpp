// The exchanges built from shared sources and once-made turn lookups against
// the plain form they replace, kept here as the oracle: every cited id looked
// up by a walk of the turns and, when not found, by hashing every turn again,
// and each turn's claims found by a walk of the whole claims list. Random
// sources and claims, with exact, moved, stale, malformed and foreign ids,
// repeated texts and claim ids; the two must agree on every exchange.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

#include "MovesFixtures.h"
#include "OstrelMarkdownKit/TurnIdentity.h"
#include "OstrelMemoryKit/Moves/MoveEvidence.h"

namespace ostrel {
namespace {

using Range = MoveEvidence::Range;

// Turns the ids of one reference into a single range from the lowest to the highest position
// found, widened by withContext. The stale flag is only ever raised here, so the caller can pass
// the same flag for all references and read it once at the end.
std::optional<Range> oracleStretch(const Claim& claim, const EvidenceRef& ref, const MoveSource& source, bool& stale) {
    std::vector<int64_t> positions;
    std::map<std::string, std::set<std::string>> cited;
    std::set<int64_t> changed;
    const auto cite = [&](size_t position) {
        positions.push_back(static_cast<int64_t>(position));
        cited[source.turns[position].id].insert(claim.id);
    };
    for (const std::string& turnId : ref.turnIds) {
        if (const auto index = source.turnIndex(turnId)) {
            cite(*index);
            continue;
        }
        const TranscriptTurnID::Match match = TranscriptTurnID::locate(turnId, source.documentTurns());
        switch (match.kind) {
            case TranscriptTurnID::Match::Kind::exact:
            case TranscriptTurnID::Match::Kind::moved: cite(match.index); break;
            // The position of a changed turn still stretches the range, but it goes into changed
            // and not into cited, so the turn is shown without being credited to the claim.
            case TranscriptTurnID::Match::Kind::stale:
                stale = true;
                positions.push_back(static_cast<int64_t>(match.index));
                changed.insert(static_cast<int64_t>(match.index));
                break;
            case TranscriptTurnID::Match::Kind::missing: stale = true; break;
        }
    }
    // The stale flag may already be up at this point: a reference whose ids are all missing gives
    // no range, yet still makes the whole result stale.
    if (positions.empty()) return std::nullopt;
    // Turns between the cited ones are included. Ids found at 7 and 3 give low 3 and high 7,
    // whatever order they were written in. The list must not be empty, because both iterators are
    // dereferenced.
    const auto [low, high] = std::minmax_element(positions.begin(), positions.end());
    const auto [start, end] = MoveEvidence::withContext(source, *low, *high);
    return Range{.sourceId = source.id,
                 .start = start,
                 .end = end,
                 .cited = std::move(cited),
                 .changed = std::move(changed),
                 .claimIds = {claim.id},
                 .earlier = claim.earlier,
                 .superseded = claim.superseded};
}

// Works in stages: one range per reference, grouped by source; ranges merged within each source;
// each kept range expanded into turns; then a final sort of the exchanges. Anything that changes
// the order in an early stage can show up in the result, since the comparison covers the order
// too.
std::pair<std::vector<ResolvedExchange>, EvidenceStanding> oracleExchanges(const std::vector<NumberedClaim>& claims,
                                                                           const MoveSources& sources) {
    bool stale = false;
    // Keeps the sources in the order in which they first gave a range, which the map cannot do
    // because it iterates by key.
    std::vector<std::string> order;
    std::map<std::string, std::vector<Range>> bySource;
    for (const NumberedClaim& numbered : claims)
        for (const EvidenceRef& ref : numbered.claim.refs) {
            const auto found = sources.find(ref.sourceId);
            // A reference to an absent source, or to one filed under a key other than its own id,
            // is passed over without raising the stale flag.
            if (found == sources.end() || found->second->id != ref.sourceId) continue;
            auto range = oracleStretch(numbered.claim, ref, *found->second, stale);
            if (!range) continue;
            auto& list = bySource[ref.sourceId];
            if (list.empty()) order.push_back(ref.sourceId);
            list.push_back(std::move(*range));
        }
    std::vector<Range> kept;
    for (const std::string& id : order) {
        auto& list = bySource[id];
        std::stable_sort(list.begin(), list.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
        // Marks where this source's ranges begin in kept, so that its first range is not merged
        // into the last range of the source before it.
        const size_t first = kept.size();
        for (Range& range : list) {
            if (kept.size() > first) {
                Range& last = kept.back();
                // Merging needs a shared turn and equal flags: 2-4 and 4-7 become 2-7, while 2-4
                // and 5-7 stay apart. Only the last kept range is looked at, so a range with other
                // flags in between also keeps two overlapping ones separate.
                if (last.end >= range.start && last.earlier == range.earlier && last.superseded == range.superseded) {
                    last.end = std::max(last.end, range.end);
                    last.claimIds.insert(range.claimIds.begin(), range.claimIds.end());
                    last.changed.insert(range.changed.begin(), range.changed.end());
                    for (auto& [turnId, ids] : range.cited) last.cited[turnId].insert(ids.begin(), ids.end());
                    continue;
                }
            }
            kept.push_back(std::move(range));
        }
    }
    std::map<std::string, int64_t> numbers;
    // When a claim id occurs twice, the later number replaces the earlier one: numbers 1 and then
    // 4 under the same id leave 4.
    for (const NumberedClaim& numbered : claims) numbers[numbered.id()] = numbered.n;
    const auto numberOf = [&](const std::string& id) { return numbers.contains(id) ? numbers.at(id) : 0; };
    std::vector<ResolvedExchange> exchanges;
    for (const Range& range : kept) {
        const MoveSourceRef& shared = sources.at(range.sourceId);
        const MoveSource& source = *shared;
        ResolvedExchange exchange;
        exchange.source = shared;
        exchange.claimIds.assign(range.claimIds.begin(), range.claimIds.end());
        // The ids come out of a set in alphabetical order, and the stable sort keeps that order
        // among claims with equal numbers.
        std::stable_sort(exchange.claimIds.begin(), exchange.claimIds.end(),
                         [&](const std::string& a, const std::string& b) { return numberOf(a) < numberOf(b); });
        for (int64_t i = range.start; i <= range.end; ++i) {
            const MoveTurn& turn = source.turns[static_cast<size_t>(i)];
            ResolvedTurn resolved{.id = turn.id, .atSec = turn.atSec, .speaker = turn.speaker, .text = turn.text};
            // Citations are looked up by turn id but changes by position, so turns in the range
            // that share an id are cited together while only the exact position is marked as
            // changed.
            if (const auto found = range.cited.find(turn.id); found != range.cited.end() && !found->second.empty()) {
                resolved.cited = true;
                // Walking the claims gives the ids in the order of the claims list, not by number.
                // The search in what was already added keeps a repeated claim id from being listed
                // twice.
                for (const NumberedClaim& numbered : claims)
                    if (found->second.contains(numbered.id()) &&
                        std::find(resolved.claimIds.begin(), resolved.claimIds.end(), numbered.id()) ==
                            resolved.claimIds.end())
                        resolved.claimIds.push_back(numbered.id());
            }
            resolved.changed = range.changed.contains(i);
            exchange.turns.push_back(std::move(resolved));
        }
        exchange.key = source.id + ":" + source.turns[static_cast<size_t>(range.start)].id + "-" +
                       source.turns[static_cast<size_t>(range.end)].id;
        for (const std::string& id : exchange.claimIds)
            if (numbers.contains(id)) exchange.anchors.push_back(numbers.at(id));
        exchange.earlier = range.earlier;
        exchange.superseded = range.superseded;
        exchanges.push_back(std::move(exchange));
    }
    // An exchange without anchors gets the largest possible number and so sorts last, and
    // min_element is not dereferenced on an empty list.
    const auto smallest = [](const ResolvedExchange& e) {
        return e.anchors.empty() ? std::numeric_limits<int64_t>::max()
                                 : *std::min_element(e.anchors.begin(), e.anchors.end());
    };
    // Exchanges with the same smallest number are ordered by key. Two with the same key as well,
    // such as one span under different flags, keep the order of the merge stage.
    std::stable_sort(exchanges.begin(), exchanges.end(), [&](const ResolvedExchange& a, const ResolvedExchange& b) {
        if (smallest(a) != smallest(b)) return smallest(a) < smallest(b);
        return a.key < b.key;
    });
    return {std::move(exchanges), stale ? EvidenceStanding::stale : EvidenceStanding::verified};
}

// Draws all its choices from one seeded generator, so each call shifts what the later calls
// return. Adding or removing a draw changes all the inputs after it.
class RandomMoves {
public:
    explicit RandomMoves(unsigned seed) : random_(seed) {}

    // Gives 0 to n - 1. The argument must be at least 1, because 0 - 1 wraps around to the largest
    // size_t.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }

    // Few distinct texts, so that hashes repeat and moved ids have several
    // candidates; some turns carry times close together, some far apart.
    MoveSource source(const std::string& id) {
        std::vector<std::string> texts;
        std::vector<std::optional<double>> times;
        double at = 0;
        // The count runs from 0 to 39, so a source may have no turns at all, which is why turnId
        // checks the count before it picks one.
        for (size_t i = 0, n = pick(40); i < n; ++i) {
            texts.push_back("said thing " + std::to_string(pick(12)));
            // The clock advances even when the turn gets no time, so the times that are present do
            // not run backwards.
            at += static_cast<double>(pick(200));
            times.push_back(chance(0.7) ? std::optional<double>(at) : std::nullopt);
        }
        return moves_fixtures::source(id, texts, times);
    }

    // An id as a sidecar may hold it for this source: exact, for a turn whose
    // text moved, for a text no turn has, past the end, malformed, or a
    // duplicate id written twice in the source.
    std::string turnId(const MoveSource& source) {
        const size_t count = source.turns.size();
        // Two of the seven cases give exact ids, to weight them. With an empty source the first
        // three cases break out and use the id at the end.
        switch (pick(7)) {
            case 0:
            case 1:
                if (count > 0) return source.turns[pick(count)].id;
                break;
            case 2:
                if (count > 0) return TranscriptTurnID::make(pick(count + 3), source.turns[pick(count)].text);
                break;
            case 3: return TranscriptTurnID::make(pick(count + 3), "never said " + std::to_string(pick(5)));
            case 4: return TranscriptTurnID::make(count + pick(5), "said thing " + std::to_string(pick(12)));
            case 5: return chance(0.5) ? "t1-abcdef" : "t00" + std::to_string(pick(9)) + "-ABCDEF";
            default: break;
        }
        // The hash belongs to a text the sources can really contain, so only the plus sign in the
        // position part sets this id apart from a usable one.
        return "t+00" + std::to_string(1 + pick(9)) + "-" + TranscriptTurnID::hash("said thing 1");
    }

    std::vector<NumberedClaim> claims(const MoveSources& sources) {
        std::vector<std::string> keys;
        for (const auto& [key, source] : sources) keys.push_back(key);
        // This key is in no source map, so some references lead nowhere.
        keys.push_back("m-absent");
        std::vector<NumberedClaim> out;
        for (size_t c = 0, n = pick(12); c < n; ++c) {
            // Up to eleven claims share eight possible ids, so ids repeat. The numbers are drawn
            // separately from 0 to 5, so one id may carry several numbers and one number several
            // ids.
            Claim claim{.id = "k" + std::to_string(pick(8)), .earlier = chance(0.2), .superseded = chance(0.1)};
            for (size_t r = 0, refs = pick(3); r < refs; ++r) {
                EvidenceRef ref{.sourceId = keys[pick(keys.size())]};
                const auto found = sources.find(ref.sourceId);
                for (size_t t = 0, ids = pick(5); t < ids; ++t)
                    ref.turnIds.push_back(found != sources.end() ? turnId(*found->second) : "t001-000000");
                claim.refs.push_back(std::move(ref));
            }
            out.push_back(NumberedClaim{.claim = std::move(claim), .n = static_cast<int64_t>(pick(6))});
        }
        return out;
    }

private:
    std::mt19937 random_;
};

TEST(MoveEvidenceDifferential, SharedSourcesAndLookupsGiveTheOracleExchanges) {
    RandomMoves random(20261217);
    size_t exchanges = 0;
    size_t differences = 0;
    for (int round = 0; round < 1000; ++round) {
        MoveSources sources;
        for (size_t s = 0, n = 1 + random.pick(3); s < n; ++s) {
            const std::string key = "m-" + std::to_string(s);
            // Now and then a source filed under another key than its own id.
            sources.emplace(key, random.source(random.chance(0.05) ? "m-other" : key));
        }
        // Several moves over the same sources, alone and through one set of lookups.
        MoveEvidence::TurnLookups lookups;
        for (int move = 0; move < 3; ++move) {
            const std::vector<NumberedClaim> claims = random.claims(sources);
            const auto built = MoveEvidence::buildExchanges(claims, sources);
            const auto expected = oracleExchanges(claims, sources);
            exchanges += expected.first.size();
            if (built != expected) ++differences;
            if (MoveEvidence::buildExchanges(claims, sources, lookups) != expected) ++differences;
            // Compares addresses, since an equal copy would pass the comparison above. Looking up
            // by the source's own id works because a source filed under another key gives no
            // exchange.
            for (const ResolvedExchange& exchange : built.first)
                EXPECT_EQ(&*exchange.source, &*sources.at(exchange.source->id)) << "the source is shared, not copied";
        }
    }
    EXPECT_EQ(differences, 0u);
    // Guards against a pass on empty results: 1000 rounds of 3 moves must give more than one
    // exchange per move on average.
    EXPECT_GT(exchanges, 3000u) << "the random inputs make exchanges";
}

} // namespace
} // namespace ostrel
