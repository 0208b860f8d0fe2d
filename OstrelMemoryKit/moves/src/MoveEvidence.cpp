/*
 * Turns a prepared move and its stored state into a displayable result: the shown revision, its
 * numbered claims and the transcript stretches behind them. resolve numbers claims by first
 * citation, then buildExchanges collects a stretch per usable reference, merges overlapping ones
 * within a source and sorts them by claim number. Numbering must come first, because line anchors
 * and exchange order both depend on it. TurnLookups caches sorted turn ids and text hashes under a
 * source's address, so a source must stay unchanged and in place while its entries are used.
 * diffRevisions separately compares two revisions by id.
 */
#include "OstrelMemoryKit/Moves/MoveEvidence.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "OstrelMarkdownKit/TurnIdentity.h"
#include "OstrelMemoryKit/Foundations/ISODate.h"
#include "OstrelMemoryKit/Moves/MoveLifecycle.h"

namespace ostrel {

namespace {

// An index read from a record may be anything a 64-bit integer holds.
const Revision* revisionAt(const std::vector<Revision>& revisions, std::optional<int64_t> index) {
    // The sign is checked before the cast to unsigned, so the size comparison sees a non-negative
    // value. With three revisions, 0 to 2 are accepted, while -1, 3 and an absent index give null.
    if (!index || *index < 0 || static_cast<uint64_t>(*index) >= revisions.size()) return nullptr;
    // The pointer looks into the caller's vector and holds until that vector changes.
    return &revisions[static_cast<size_t>(*index)];
}

// Ids without a number are skipped, so the result can be shorter than claimIds and its positions
// need not line up with them. An id listed twice gives its number twice.
std::vector<int64_t> anchorsOf(const std::vector<std::string>& claimIds,
                               const std::unordered_map<std::string, int64_t>& numbers) {
    std::vector<int64_t> out;
    for (const std::string& id : claimIds)
        if (const auto found = numbers.find(id); found != numbers.end()) out.push_back(found->second);
    return out;
}

// Takes in the date and the optional time alone. diffRevisions compares these texts, so a change
// elsewhere in an invite does not show up as a change of "When".
std::string whenText(const Invite& invite) {
    std::string out = ISODate::shortForm(invite.date);
    if (invite.time) out += ", " + *invite.time;
    return out;
}

struct LineEntry {
    std::string text;
    std::string label;
};

// The order list is kept beside the map because an unordered map has no dependable iteration
// order, and the diff must list lines as they appear in the revision.
struct LineMap {
    std::vector<std::string> order;
    std::unordered_map<std::string, LineEntry> entries;
};

// When a line id occurs twice, the first occurrence supplies text and label. The id enters the
// order list just when emplace inserts it, so it stands there once.
LineMap lineMap(const Revision& revision) {
    LineMap map;
    for (const MoveBlock& block : revision.blocks)
        for (const MoveLine& line : block.lines)
            if (map.entries.emplace(line.id, LineEntry{line.text, block.label}).second) map.order.push_back(line.id);
    return map;
}

std::unordered_map<std::string, std::string> openItemMap(const Revision& revision) {
    std::unordered_map<std::string, std::string> out;
    // emplace leaves an existing entry alone, so the first text wins for a repeated id.
    for (const Unresolved& item : revision.unresolved) out.emplace(item.id, item.text);
    return out;
}

constexpr std::string_view openItemsLabel = "Not decided yet";

} // namespace

// Claims from the revisions overwrite the move's own, and later revisions overwrite earlier ones.
// If c1 is in the move and in revisions 0 and 2, the pool holds the copy from revision 2, even
// when revision 0 is the one shown.
std::unordered_map<std::string, Claim> MoveEvidence::claimPool(const PreparedMove& move,
                                                               const std::vector<Revision>& revisions) {
    std::unordered_map<std::string, Claim> pool;
    for (const Claim& claim : move.claims) pool[claim.id] = claim;
    for (const Revision& revision : revisions)
        for (const Claim& claim : revision.claims) pool[claim.id] = claim;
    return pool;
}

// The lookups made here end with the call. To resolve several moves that cite the same sources,
// pass one TurnLookups to the other overload so the turns are not indexed again for each move.
ResolvedMove MoveEvidence::resolve(const PreparedMove& move, const MoveState& state, const MoveSources& sources) {
    TurnLookups lookups;
    return resolve(move, state, sources, lookups);
}

ResolvedMove MoveEvidence::resolve(const PreparedMove& move, const MoveState& state, const MoveSources& sources,
                                   TurnLookups& lookups) {
    ResolvedMove out;
    out.move = move;
    out.state = state;
    const Revision* shown = revisionAt(state.revisions, state.current);
    // Without a usable current index, the move's base revision stands in, so the code below has a
    // revision to work on in either case.
    out.revision = shown ? *shown : MoveLifecycle::baseRevision(move);
    // This refers to the copy inside out, which is not assigned again below, so the reference
    // stays good while the other fields are filled.
    const Revision& revision = out.revision;

    const auto pool = claimPool(move, state.revisions);
    // The revision's invite replaces the move's as a whole; single fields are not mixed.
    out.invite = revision.invite ? revision.invite : move.invite;

    std::vector<std::string> order;
    std::unordered_set<std::string> seen;
    // Gives each claim one place, at its first citation. Ids missing from the pool get no place,
    // and therefore no number and no anchor later. The pool test comes first, so unknown ids do
    // not enter seen either.
    const auto visit = [&](const std::vector<std::string>& ids) {
        for (const std::string& id : ids)
            if (pool.contains(id) && seen.insert(id).second) order.push_back(id);
    };
    // The invite's claims are visited before the blocks and the open items, so they take the
    // lowest numbers. If the date cites c4 and the first line cites c2 and c4, then c4 becomes 1
    // and c2 becomes 2.
    if (out.invite) {
        visit(out.invite->cites.date);
        if (out.invite->cites.time) visit(*out.invite->cites.time);
        visit(out.invite->cites.with);
    }
    for (const MoveBlock& block : revision.blocks)
        for (const MoveLine& line : block.lines) visit(line.claimIds);
    for (const Unresolved& item : revision.unresolved) visit(item.claimIds);

    std::unordered_map<std::string, int64_t> numbers;
    for (size_t i = 0; i < order.size(); ++i) {
        numbers[order[i]] = static_cast<int64_t>(i) + 1;
        // at cannot throw here, because visit admitted nothing to order that the pool lacks.
        // Numbers start at 1, and out.claims ends up in ascending order of them.
        out.claims.push_back(NumberedClaim{.claim = pool.at(order[i]), .n = static_cast<int64_t>(i) + 1});
    }

    for (const MoveBlock& block : revision.blocks) {
        ResolvedBlock resolved{.id = block.id, .label = block.label, .lines = {}};
        for (const MoveLine& line : block.lines) {
            ResolvedLine shownLine;
            shownLine.id = line.id;
            // An edit replaces the text that is shown, while baseText keeps the revision's wording
            // so the two can be compared. An edit to an empty string still counts as an edit,
            // since presence in the map decides.
            const auto edit = state.edits.find(line.id);
            shownLine.edited = edit != state.edits.end();
            shownLine.text = shownLine.edited ? edit->second : line.text;
            shownLine.baseText = line.text;
            // A conflict is carried over whether or not the line has an edit.
            if (const auto conflict = state.conflicts.find(line.id); conflict != state.conflicts.end())
                shownLine.conflict = conflict->second;
            shownLine.claimIds = line.claimIds;
            shownLine.anchors = anchorsOf(line.claimIds, numbers);
            resolved.lines.push_back(std::move(shownLine));
        }
        out.blocks.push_back(std::move(resolved));
    }

    // A candidate index that is absent or out of range leaves out.candidate empty, and then no
    // changes are computed further down.
    if (const Revision* candidate = revisionAt(state.revisions, state.candidate)) out.candidate = *candidate;
    // Needs the numbered claims from above. A claim that the revision does not cite is not among
    // them and brings in no exchange.
    auto [exchanges, standing] = buildExchanges(out.claims, sources, lookups);
    out.exchanges = std::move(exchanges);
    out.evidence = standing;

    // Title, recipients and due date each fall back to the move on their own, so a revision may
    // override one and inherit the others.
    out.title = revision.title ? *revision.title : move.title;
    out.recipients = revision.recipients ? revision.recipients : move.recipients;
    out.due = revision.due ? revision.due : move.due;
    out.email = move.email;
    for (const Unresolved& item : revision.unresolved)
        out.unresolved.push_back(ResolvedUnresolved{
            .id = item.id, .text = item.text, .claimIds = item.claimIds, .anchors = anchorsOf(item.claimIds, numbers)});
    // The comparison runs from the shown revision to the candidate and uses the revisions' own
    // texts, so edits held in the state do not appear in it.
    if (out.candidate) out.changes = diffRevisions(revision, *out.candidate);
    if (const auto found = sources.find(move.sourceId); found != sources.end()) out.source = found->second;
    return out;
}

// Changes come in a fixed order: the invite's time, then added and changed lines in the new order,
// then removed lines in the old order, then open items by the same scheme. Going from l1 "a", l2
// "b" to l2 "B", l3 "c" gives l2 changed, l3 added, l1 removed.
std::vector<LineChange> MoveEvidence::diffRevisions(const Revision& from, const Revision& to) {
    std::vector<LineChange> out;
    const std::optional<std::string> oldWhen = from.invite ? std::optional(whenText(*from.invite)) : std::nullopt;
    const std::optional<std::string> newWhen = to.invite ? std::optional(whenText(*to.invite)) : std::nullopt;
    // Two absent invites compare equal and report nothing. Once the values differ, at most one
    // side is absent, which is what the choice of kind relies on.
    if (oldWhen != newWhen) {
        const auto kind = !oldWhen   ? LineChange::Kind::added
                          : !newWhen ? LineChange::Kind::removed
                                     : LineChange::Kind::changed;
        out.push_back(LineChange{
            .lineId = "invite.when", .blockLabel = "When", .kind = kind, .before = oldWhen, .after = newWhen});
    }

    const LineMap oldLines = lineMap(from);
    const LineMap newLines = lineMap(to);
    // Lines are matched by id and compared by text alone. A line that moved, or whose block label
    // changed, is not reported.
    for (const std::string& id : newLines.order) {
        const LineEntry& entry = newLines.entries.at(id);
        const auto old = oldLines.entries.find(id);
        if (old == oldLines.entries.end())
            out.push_back(LineChange{.lineId = id,
                                     .blockLabel = entry.label,
                                     .kind = LineChange::Kind::added,
                                     .before = std::nullopt,
                                     .after = entry.text});
        else if (old->second.text != entry.text)
            out.push_back(LineChange{.lineId = id,
                                     .blockLabel = entry.label,
                                     .kind = LineChange::Kind::changed,
                                     .before = old->second.text,
                                     .after = entry.text});
    }
    // A removed line has no counterpart in the new revision, so its label is taken from the old
    // one.
    for (const std::string& id : oldLines.order)
        if (!newLines.entries.contains(id)) {
            const LineEntry& entry = oldLines.entries.at(id);
            out.push_back(LineChange{.lineId = id,
                                     .blockLabel = entry.label,
                                     .kind = LineChange::Kind::removed,
                                     .before = entry.text,
                                     .after = std::nullopt});
        }

    // The maps serve for lookup; the loops walk the vectors themselves to keep their order. Unlike
    // lines, an item id repeated within one revision can therefore be reported more than once.
    const auto oldItems = openItemMap(from);
    const auto newItems = openItemMap(to);
    for (const Unresolved& item : to.unresolved) {
        const auto old = oldItems.find(item.id);
        if (old == oldItems.end())
            out.push_back(LineChange{.lineId = item.id,
                                     .blockLabel = std::string(openItemsLabel),
                                     .kind = LineChange::Kind::added,
                                     .before = std::nullopt,
                                     .after = item.text});
        else if (old->second != item.text)
            out.push_back(LineChange{.lineId = item.id,
                                     .blockLabel = std::string(openItemsLabel),
                                     .kind = LineChange::Kind::changed,
                                     .before = old->second,
                                     .after = item.text});
    }
    for (const Unresolved& item : from.unresolved)
        if (!newItems.contains(item.id))
            out.push_back(LineChange{.lineId = item.id,
                                     .blockLabel = std::string(openItemsLabel),
                                     .kind = LineChange::Kind::removed,
                                     .before = item.text,
                                     .after = std::nullopt});
    return out;
}

// Widens an inclusive range by at most one turn on each side. With ten turns, 3 to 4 becomes 2 to
// 5 if both neighbours are close enough in time, and 0 to 9 stays as it is. An index outside the
// turns is returned as given.
std::pair<int64_t, int64_t> MoveEvidence::withContext(const MoveSource& source, int64_t first, int64_t last) {
    const auto count = static_cast<int64_t>(source.turns.size());
    const auto near = [&](int64_t a, int64_t b) {
        const auto& x = source.turns[static_cast<size_t>(a)].atSec;
        const auto& y = source.turns[static_cast<size_t>(b)].atSec;
        // A turn without a time counts as near, so sources lacking times still get context.
        return !x || !y || std::abs(*x - *y) <= contextGapSeconds;
    };
    int64_t start = first;
    int64_t end = last;
    // The bounds are tested before near, which indexes the turns without a check of its own.
    if (first > 0 && first < count && near(first - 1, first)) start = first - 1;
    if (last >= 0 && last < count - 1 && near(last + 1, last)) end = last + 1;
    return {start, end};
}

namespace {

using Range = MoveEvidence::Range;

using TurnLookups = MoveEvidence::TurnLookups;

// The one stretch a reference yields in its source: from its first to its
// last collected position, widened by context; nothing when no turn id
// gives a position. A stale or missing turn id makes the evidence stale.
std::optional<Range> referenceStretch(const Claim& claim, const EvidenceRef& ref, const MoveSourceRef& shared,
                                      TurnLookups& lookups, bool& stale) {
    const MoveSource& source = *shared;
    std::vector<int64_t> positions;
    std::map<std::string, std::set<std::string>> cited;
    std::set<int64_t> changed;
    // Records a turn the claim truly cites: its position helps to span the stretch, and its id is
    // tied to the claim so that toExchange can mark the turn.
    const auto cite = [&](size_t position) {
        positions.push_back(static_cast<int64_t>(position));
        cited[source.turns[position].id].insert(claim.id);
    };
    for (const std::string& turnId : ref.turnIds) {
        // A direct id match is tried first. Matching through the hashes is needed just for ids
        // that no turn in the source carries.
        if (const auto index = lookups.index(source, turnId)) {
            cite(*index);
            continue;
        }
        const TranscriptTurnID::Match match = lookups.locate(source, turnId, shared.hashes());
        switch (match.kind) {
            case TranscriptTurnID::Match::Kind::exact:
            case TranscriptTurnID::Match::Kind::moved:
                if (match.index < source.turns.size()) cite(match.index);
                break;
            case TranscriptTurnID::Match::Kind::stale:
                stale = true;
                // The turn found for a stale id still helps to span the stretch, but it is marked
                // as changed and not as cited. The index is checked against the turns before use,
                // as in the case above.
                if (match.index < source.turns.size()) {
                    positions.push_back(static_cast<int64_t>(match.index));
                    changed.insert(static_cast<int64_t>(match.index));
                }
                break;
            case TranscriptTurnID::Match::Kind::missing: stale = true; break;
        }
    }
    // The stale flag may already be set at this point, so a reference can yield no stretch and
    // still make the evidence stale.
    if (positions.empty()) return std::nullopt;
    // The stretch takes in what lies between the cited turns: positions 3 and 9 give 3 to 9,
    // before any widening.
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

// Every reference's stretch by source, the sources in order of first
// appearance.
struct Stretches {
    // The pointers lead into the MoveSources map passed to collectStretches, so that map must stay
    // unchanged until the exchanges are built.
    std::vector<const MoveSourceRef*> sourceOrder;
    std::unordered_map<std::string, std::vector<Range>> bySource;
    // One flag for the whole result: a single stale or missing turn id sets it, and nothing clears
    // it again.
    bool stale = false;
};

Stretches collectStretches(const std::vector<NumberedClaim>& claims, const MoveSources& sources, TurnLookups& lookups) {
    Stretches stretches;
    for (const NumberedClaim& numbered : claims) {
        const Claim& claim = numbered.claim;
        for (const EvidenceRef& ref : claim.refs) {
            // A reference whose source is not held is passed over and leaves the stale flag as it
            // was.
            const auto found = sources.find(ref.sourceId);
            // A source filed under another key than its own id cannot be told
            // apart from a different meeting: its stretches are left out.
            if (found == sources.end() || !found->second || found->second->id != ref.sourceId) continue;
            const MoveSource& source = *found->second;
            auto range = referenceStretch(claim, ref, found->second, lookups, stretches.stale);
            if (!range) continue;
            auto& list = stretches.bySource[source.id];
            // An empty list means this source has had no stretch yet. The test has to come before
            // the push below, or the source would not be recorded.
            if (list.empty()) stretches.sourceOrder.push_back(&found->second);
            list.push_back(std::move(*range));
        }
    }
    return stretches;
}

using KeptStretch = std::pair<const MoveSourceRef*, Range>;

// Per source, by start: a stretch that shares a turn with the last one kept
// and has its flags folds into it; stretches that only touch stay apart.
std::vector<KeptStretch> mergeStretches(Stretches& stretches) {
    std::vector<KeptStretch> kept;
    for (const MoveSourceRef* source : stretches.sourceOrder) {
        auto& list = stretches.bySource[(*source)->id];
        // Merging looks back at one stretch, so the list must be sorted by start. Equal starts
        // keep the order of the claims.
        std::stable_sort(list.begin(), list.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
        // Marks where this source's stretches begin in kept, so that the first of them is not
        // folded into the last one of the source before.
        const size_t first = kept.size();
        for (Range& range : list) {
            if (kept.size() > first) {
                Range& last = kept.back().second;
                // Ends are inclusive, so 2 to 5 and 5 to 7 share turn 5 and become 2 to 7, while 2
                // to 4 and 5 to 7 stay apart. Overlapping stretches whose flags differ also stay
                // apart, since one exchange carries one pair of flags.
                if (last.end >= range.start && last.earlier == range.earlier && last.superseded == range.superseded) {
                    // The later stretch may lie inside the earlier one: 2 to 9 followed by 3 to 5
                    // must still end at 9.
                    last.end = std::max(last.end, range.end);
                    last.claimIds.insert(range.claimIds.begin(), range.claimIds.end());
                    last.changed.insert(range.changed.begin(), range.changed.end());
                    for (auto& [turnId, ids] : range.cited) last.cited[turnId].insert(ids.begin(), ids.end());
                    continue;
                }
            }
            // The range is moved out, so the lists in stretches are used up after this; the stale
            // flag is untouched and is read later.
            kept.emplace_back(source, std::move(range));
        }
    }
    return kept;
}

using ClaimNumbers = std::unordered_map<std::string, int64_t>;

// A later claim with the same id wins.
ClaimNumbers claimNumbers(const std::vector<NumberedClaim>& claims) {
    ClaimNumbers numbers;
    for (const NumberedClaim& numbered : claims) numbers[numbered.id()] = numbered.n;
    return numbers;
}

// Each claim id's first place in the claims list.
using ClaimOrder = std::unordered_map<std::string_view, size_t>;

// The keys are views, so the claims must outlive the map. emplace keeps the first place for a
// repeated id, whereas claimNumbers keeps the last number.
ClaimOrder claimOrder(const std::vector<NumberedClaim>& claims) {
    ClaimOrder order;
    for (size_t i = 0; i < claims.size(); ++i) order.emplace(claims[i].id(), i);
    return order;
}

ResolvedExchange toExchange(const MoveSourceRef& shared, const Range& range, const ClaimOrder& order,
                            const ClaimNumbers& numbers) {
    const MoveSource& source = *shared;
    const auto numberOf = [&](const std::string& id) {
        const auto found = numbers.find(id);
        // An id without a number sorts as 0, ahead of the numbered ones, which start at 1 in the
        // callers here.
        return found == numbers.end() ? int64_t{0} : found->second;
    };
    ResolvedExchange exchange;
    exchange.source = shared;
    exchange.claimIds.assign(range.claimIds.begin(), range.claimIds.end());
    std::stable_sort(exchange.claimIds.begin(), exchange.claimIds.end(),
                     [&](const std::string& a, const std::string& b) { return numberOf(a) < numberOf(b); });
    // The end is inclusive, so a stretch of a single turn has start equal to end and still yields
    // that turn.
    for (int64_t i = range.start; i <= range.end; ++i) {
        const MoveTurn& turn = source.turns[static_cast<size_t>(i)];
        ResolvedTurn resolved{.id = turn.id, .atSec = turn.atSec, .speaker = turn.speaker, .text = turn.text};
        if (const auto found = range.cited.find(turn.id); found != range.cited.end() && !found->second.empty()) {
            resolved.cited = true;
            // The citing claims in the order of the claims list, each once.
            std::vector<std::pair<size_t, const std::string*>> citing;
            for (const std::string& id : found->second)
                if (const auto place = order.find(id); place != order.end()) citing.emplace_back(place->second, &id);
            // Different ids have different places, so the place alone settles the order and the
            // pointers are not compared.
            std::sort(citing.begin(), citing.end());
            for (const auto& [place, id] : citing) resolved.claimIds.push_back(*id);
        }
        // Changed turns are looked up by position, while cited turns are looked up by id.
        resolved.changed = range.changed.contains(i);
        exchange.turns.push_back(std::move(resolved));
    }
    // For source "m1" and a stretch from turn "t4" to turn "t9" the key is "m1:t4-t9". Context
    // turns count, because start and end are the widened ones.
    exchange.key = source.id + ":" + source.turns[static_cast<size_t>(range.start)].id + "-" +
                   source.turns[static_cast<size_t>(range.end)].id;
    // claimIds is already sorted by number, so the anchors come out in ascending order; ids
    // without a number add none.
    for (const std::string& id : exchange.claimIds)
        if (const auto found = numbers.find(id); found != numbers.end()) exchange.anchors.push_back(found->second);
    exchange.earlier = range.earlier;
    exchange.superseded = range.superseded;
    return exchange;
}

// By smallest anchor, those without anchors last, then by key.
void orderExchanges(std::vector<ResolvedExchange>& exchanges) {
    // The largest possible value stands for no anchors, which puts such exchanges last.
    const auto smallest = [](const ResolvedExchange& exchange) {
        return exchange.anchors.empty() ? std::numeric_limits<int64_t>::max()
                                        : *std::min_element(exchange.anchors.begin(), exchange.anchors.end());
    };
    std::stable_sort(exchanges.begin(), exchanges.end(), [&](const ResolvedExchange& a, const ResolvedExchange& b) {
        const int64_t x = smallest(a);
        const int64_t y = smallest(b);
        if (x != y) return x < y;
        return a.key < b.key;
    });
}

} // namespace

// Finds a turn by binary search over positions sorted by id. For turns "b", "a", "c" the sorted
// positions are 1, 0, 2, and a search for "b" returns 0.
std::optional<size_t> MoveEvidence::TurnLookups::index(const MoveSource& source, std::string_view id) {
    auto& byId = bySource_[&source].byId;
    const auto idAt = [&](size_t position) -> std::string_view { return source.turns[position].id; };
    if (!byId) {
        byId.emplace(source.turns.size());
        for (size_t i = 0; i < source.turns.size(); ++i) (*byId)[i] = i;
        // Equal ids are ordered by position, so the search returns the earliest turn that carries
        // the id.
        std::sort(byId->begin(), byId->end(),
                  [&](size_t a, size_t b) { return idAt(a) != idAt(b) ? idAt(a) < idAt(b) : a < b; });
    }
    const auto found = std::lower_bound(byId->begin(), byId->end(), id, [&](size_t position, std::string_view wanted) {
        return idAt(position) < wanted;
    });
    // lower_bound gives the first id not less than the wanted one, so equality has to be checked
    // separately.
    if (found == byId->end() || idAt(*found) != id) return std::nullopt;
    return *found;
}

TranscriptTurnID::Match MoveEvidence::TurnLookups::locate(const MoveSource& source, std::string_view id,
                                                          const TranscriptTurnID::Hashes* known) {
    // Hashes that came with the source are used directly, and nothing is cached for it here.
    if (known) return TranscriptTurnID::locate(id, *known);
    auto& hashes = bySource_[&source].hashes;
    // The turn texts are hashed at the first request for a source and reused until its entry is
    // dropped, so later changes to the turns would go unnoticed.
    if (!hashes) {
        std::vector<std::string_view> texts;
        texts.reserve(source.turns.size());
        for (const MoveTurn& turn : source.turns) texts.push_back(turn.text);
        hashes = TranscriptTurnID::Hashes::of(texts);
    }
    return TranscriptTurnID::locate(id, *hashes);
}

std::pair<std::vector<ResolvedExchange>, EvidenceStanding> MoveEvidence::buildExchanges(
    const std::vector<NumberedClaim>& claims, const MoveSources& sources) {
    TurnLookups lookups;
    return buildExchanges(claims, sources, lookups);
}

std::pair<std::vector<ResolvedExchange>, EvidenceStanding> MoveEvidence::buildExchanges(
    const std::vector<NumberedClaim>& claims, const MoveSources& sources, TurnLookups& lookups) {
    // The stretches must stay alive to the end, since their stale flag decides the standing.
    // Without claims the result is an empty list with the standing verified.
    Stretches stretches = collectStretches(claims, sources, lookups);
    const std::vector<KeptStretch> kept = mergeStretches(stretches);
    const ClaimNumbers numbers = claimNumbers(claims);
    const ClaimOrder order = claimOrder(claims);
    std::vector<ResolvedExchange> exchanges;
    for (const auto& [source, range] : kept) exchanges.push_back(toExchange(*source, range, order, numbers));
    orderExchanges(exchanges);
    return {std::move(exchanges), stretches.stale ? EvidenceStanding::stale : EvidenceStanding::verified};
}

// Numbers the claims by their place in the list, starting at 1, and leaves out the standing.
std::vector<ResolvedExchange> MoveEvidence::exchanges(const std::vector<Claim>& claims, const MoveSources& sources) {
    std::vector<NumberedClaim> numbered;
    for (size_t i = 0; i < claims.size(); ++i)
        numbered.push_back(NumberedClaim{.claim = claims[i], .n = static_cast<int64_t>(i) + 1});
    return buildExchanges(numbered, sources).first;
}

// Returns a copy of the first exchange that names the claim. Since the exchanges are sorted, a
// claim found in several gives the one with the smallest anchor.
std::optional<ResolvedExchange> MoveEvidence::exchange(std::string_view claimId, const ResolvedMove& move) {
    for (const ResolvedExchange& exchange : move.exchanges)
        if (std::find(exchange.claimIds.begin(), exchange.claimIds.end(), claimId) != exchange.claimIds.end())
            return exchange;
    return std::nullopt;
}

} // namespace ostrel
