/*
 * Gathers from landed meeting records what bears on one entity: candidate facts, decisions and
 * questions, the meetings themselves, and a name to show. Entity keys and participant names pass
 * through the same lower-casing and composing before they are compared, so both sides of a match
 * must go through lower. Candidates come out newest meeting first, and fold counts on that order
 * when it cuts the tail; meetings come out oldest first. Nothing is kept between calls, and
 * sorting for candidates works on pointers into the caller's sidecars.
 */
#include "OstrelMemoryKit/Memory/MemoryCandidates.h"

#include <algorithm>

#include "MemoryTextRules.h"
#include "OstrelMemoryKit/Foundations/EngineIdentifiers.h"
#include "OstrelMemoryKit/Land/LandInputBuilder.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;

namespace {

// Keys are compared lower-cased and in their composed form: a name typed
// composed and decomposed is one entity.
std::string lower(std::string_view value) { return text::nfc(text::lowercased(value)); }

// The entity's own key is put in first, so the set is never empty, and aliases that differ only in
// case or composition fall together.
std::set<std::string> entityKeySet(std::string_view entityKey, const std::set<std::string>& aliasKeys) {
    std::set<std::string> keys{lower(entityKey)};
    for (const std::string& alias : aliasKeys) keys.insert(lower(alias));
    return keys;
}

// The participant's name key, lower-cased; "" for a blank name.
std::string participantKey(const std::string& name) {
    return lower(EntityKeys::normalizeKey(name, std::nullopt).value_or(""));
}

// Newest date first; among equal dates the later landing first.
std::vector<const LandSidecar*> newestFirst(std::vector<const LandSidecar*> sidecars) {
    // The sort is stable, so sidecars equal in both date and landing time keep the order they came
    // in and the result is the same from run to run.
    std::stable_sort(sidecars.begin(), sidecars.end(), [](const LandSidecar* a, const LandSidecar* b) {
        if (a->date != b->date) return a->date > b->date;
        return a->landedAt > b->landedAt;
    });
    return sidecars;
}

// Sorts by date alone. Unlike newestFirst it does not look at the landing time, so meetings of one
// date stay in the order received.
std::vector<LandSidecar> oldestFirst(std::vector<LandSidecar> sidecars) {
    std::stable_sort(sidecars.begin(), sidecars.end(),
                     [](const LandSidecar& a, const LandSidecar& b) { return a.date < b.date; });
    return sidecars;
}

// The pointers reach into the caller's vector and hold only while that vector is alive and not
// resized. They spare a copy of every sidecar when only the order matters.
std::vector<const LandSidecar*> pointers(const std::vector<LandSidecar>& sidecars) {
    std::vector<const LandSidecar*> out;
    out.reserve(sidecars.size());
    for (const LandSidecar& sidecar : sidecars) out.push_back(&sidecar);
    return out;
}

// Only a fact marked read stays read; any other certainty becomes recorded. Title and date come
// from the sidecar, as the fact is joined here with the meeting it was found in.
ConsolidateCandidate fromFact(const LandSidecar& sidecar, const LandMemoryFact& fact) {
    return ConsolidateCandidate{
        .fact = fact.fact,
        .quote = fact.quote,
        .meetingTitle = sidecar.title,
        .date = sidecar.date,
        .certainty = fact.certainty == Certainty::read ? Certainty::read : Certainty::recorded,
    };
}

// The whole label has to match after trimming; a self label inside a longer name does not count.
bool isSelfLabel(std::string_view speaker) {
    // Blanks are trimmed but line ends kept, so "me\n" names nobody.
    auto blankNotLineBreak = [](char32_t c) { return text::isWhitespaceOrNewline(c) && !text::isLineBreak(c); };
    std::string_view trimmed = speaker;
    // Blanks can be several bytes long, so the ends are trimmed by code point, not by byte. Bytes
    // that do not decode stop the loop and stay in the label.
    while (!trimmed.empty()) {
        const auto first = text::codePointAt(trimmed, 0);
        if (!first.valid || !blankNotLineBreak(first.value)) break;
        trimmed.remove_prefix(first.length);
    }
    while (!trimmed.empty()) {
        // Steps back to the first byte of the last code point, so a multi-byte blank is taken off
        // whole.
        const size_t start = text::sequenceStart(trimmed, trimmed.size() - 1);
        const auto last = text::codePointAt(trimmed, start);
        if (!last.valid || !blankNotLineBreak(last.value)) break;
        trimmed.remove_suffix(trimmed.size() - start);
    }
    // Only the speaker's side is folded here, so an entry of selfLabels can be found only if it is
    // itself lower-case and composed.
    return LandInputBuilder::selfLabels().count(lower(trimmed)) > 0;
}

} // namespace

// Takes memory facts only, matched by the entity's key or an alias. Within a meeting they keep
// their recorded order, and a fact repeated in two meetings appears twice, each time with its own
// title and date.
std::vector<ConsolidateCandidate> MemoryCandidates::collect(std::string_view entityKey,
                                                            const std::set<std::string>& aliasKeys,
                                                            const std::vector<LandSidecar>& sidecars) {
    const std::set<std::string> keys = entityKeySet(entityKey, aliasKeys);
    std::vector<ConsolidateCandidate> out;
    for (const LandSidecar* sidecar : newestFirst(pointers(sidecars)))
        for (const LandMemoryFact& fact : sidecar->output.memory)
            if (keys.count(lower(fact.entityKey))) out.push_back(fromFact(*sidecar, fact));
    return out;
}

// The meetings are chosen by their keys, compared exactly as given, and not by what they mention.
// Facts must then carry this one entity key, since no aliases are taken here.
std::vector<ConsolidateCandidate> MemoryCandidates::threadCandidates(std::string_view entityKey,
                                                                     const std::set<std::string>& meetingKeys,
                                                                     const std::vector<LandSidecar>& sidecars,
                                                                     std::string_view userName) {
    const std::string key = lower(entityKey);
    std::vector<const LandSidecar*> kept;
    for (const LandSidecar& sidecar : sidecars)
        if (meetingKeys.count(sidecar.meetingKey)) kept.push_back(&sidecar);
    std::vector<ConsolidateCandidate> out;
    for (const LandSidecar* sidecar : newestFirst(std::move(kept))) {
        for (const LandMemoryFact& fact : sidecar->output.memory)
            if (lower(fact.entityKey) == key) out.push_back(fromFact(*sidecar, fact));
        // Decisions and open questions are not filtered by entity: coming from a chosen meeting is
        // enough. A decision spoken under a self label is put down to userName, so no label such
        // as "me" reaches the result for it.
        for (const LandDecision& decision : sidecar->output.decisions)
            out.push_back(ConsolidateCandidate{
                .fact = decision.text,
                .quote = decision.quote,
                .meetingTitle = sidecar->title,
                .date = sidecar->date,
                .certainty = Certainty::recorded,
                .kind = ConsolidateCandidate::Kind::decision,
                .who = isSelfLabel(decision.speaker) ? std::string(userName) : decision.speaker,
            });
        for (const LandOpenQuestion& question : sidecar->output.openQuestions)
            out.push_back(ConsolidateCandidate{
                .fact = question.text,
                .quote = question.quote,
                .meetingTitle = sidecar->title,
                .date = sidecar->date,
                .certainty = Certainty::recorded,
                .kind = ConsolidateCandidate::Kind::openQuestion,
            });
    }
    return out;
}

// Keeps the first candidates and replaces the rest with one summary entry. With 10 candidates and
// keep 8 the result has 9 entries, the last beginning "earlier: 2 facts" and dated like the tenth.
// A negative keep counts as 0.
std::vector<ConsolidateCandidate> MemoryCandidates::fold(const std::vector<ConsolidateCandidate>& candidates,
                                                         int keep) {
    const size_t kept = keep < 0 ? 0 : static_cast<size_t>(keep);
    // This also returns an empty list at once, whatever keep is, so back() below always has an
    // element.
    if (candidates.size() <= kept) return candidates;
    std::vector<ConsolidateCandidate> out(candidates.begin(), candidates.begin() + static_cast<ptrdiff_t>(kept));
    // The last candidate is the oldest only when the input is newest first, as collect and
    // threadCandidates return it.
    const std::string& date = candidates.back().date;
    out.push_back(ConsolidateCandidate{
        .fact = "earlier: " + std::to_string(candidates.size() - kept) + " facts from meetings back to " + date,
        .quote = "",
        .meetingTitle = "(folded)",
        .date = date,
        .certainty = Certainty::read,
    });
    return out;
}

// A meeting counts when the entity took part or when a fact is about it. Each one is copied once,
// however many participants or facts match.
std::vector<LandSidecar> MemoryCandidates::meetings(std::string_view entityKey, const std::set<std::string>& aliasKeys,
                                                    const std::vector<LandSidecar>& sidecars) {
    const std::set<std::string> keys = entityKeySet(entityKey, aliasKeys);
    std::vector<LandSidecar> kept;
    for (const LandSidecar& sidecar : sidecars) {
        const bool byParticipant =
            std::any_of(sidecar.participants.begin(), sidecar.participants.end(),
                        [&](const std::string& name) { return keys.count(participantKey(name)); });
        // Holds for either reason: the facts are searched only when no participant matched.
        const bool byFact =
            byParticipant || std::any_of(sidecar.output.memory.begin(), sidecar.output.memory.end(),
                                         [&](const LandMemoryFact& fact) { return keys.count(lower(fact.entityKey)); });
        if (byFact) kept.push_back(sidecar);
    }
    return oldestFirst(std::move(kept));
}

// Keys are compared as they stand, and a key with no sidecar is passed over silently.
std::vector<LandSidecar> MemoryCandidates::meetings(const std::set<std::string>& meetingKeys,
                                                    const std::vector<LandSidecar>& sidecars) {
    std::vector<LandSidecar> kept;
    for (const LandSidecar& sidecar : sidecars)
        if (meetingKeys.count(sidecar.meetingKey)) kept.push_back(sidecar);
    return oldestFirst(std::move(kept));
}

// Prefers a spelling that a participant really had, from the latest meeting that has one. Failing
// that, the name is made from the key: "thread:weekly-sync" hands "weekly sync" to
// capitalizedWords. A key with neither prefix gives nullopt.
std::optional<std::string> MemoryCandidates::display(std::string_view entityKey,
                                                     const std::vector<LandSidecar>& sidecars) {
    const std::string key = lower(entityKey);
    std::vector<const LandSidecar*> sorted = pointers(sidecars);
    // Only the date decides here, so for meetings of one date the first in the input supplies the
    // spelling.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const LandSidecar* a, const LandSidecar* b) { return a->date > b->date; });
    for (const LandSidecar* sidecar : sorted)
        for (const std::string& participant : sidecar->participants)
            if (participantKey(participant) == key) return participant;
    if (text::startsWith(key, "name:")) return memory_text::capitalizedWords(entityKey.substr(5));
    if (text::startsWith(key, "thread:"))
        return memory_text::capitalizedWords(text::replaceAll(entityKey.substr(7), "-", " "));
    return std::nullopt;
}

} // namespace ostrel
