/*
 * Prepares what a landing run reads: it assembles the input from a transcript, splits long
 * transcripts into chunks and turns the outputs of those chunks back into turns for a combining
 * run. The chunks from one function can be passed to `build` as its turns, and so can the result
 * of reduceTurns. Counts of remote voices and lists of remote participants are worked out by
 * leaving out the user, who may appear under a self label, a full name or a first name. Nothing is
 * kept between calls apart from the constant set of self labels.
 */
#include "OstrelMemoryKit/Land/LandInputBuilder.h"

#include <algorithm>
#include <utility>

#include "OstrelMemoryKit/Foundations/EngineIdentifiers.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace text = platform::text;

namespace {

constexpr size_t kMaxAttendeeStubs = 3;
constexpr std::string_view kDash = " \u2014 ";
constexpr std::string_view kArrow = " \u2192 ";

std::optional<std::string> nameKey(std::string_view name) {
    return EntityKeys::normalizeKey(std::string(name), std::nullopt);
}

// Sizes are in bytes, not characters, so accented text costs more; the fixed part is added so that
// many short turns also fill a chunk.
int64_t costOf(const TranscriptDocument::Turn& turn) {
    return static_cast<int64_t>(turn.speaker.size() + turn.text.size()) + LandInputBuilder::perTurnCost;
}

std::string quotedForModel(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Writes one output as lines of text in a fixed order. Lists without entries add no line, while
// the summary line is written even when the summary is empty.
std::string synthesis(const LandOutput& output) {
    std::vector<std::string> lines;
    lines.push_back("Summary: " + output.summary);
    for (const LandDecision& decision : output.decisions)
        lines.push_back("Decision (" + decision.speaker + "): " + decision.text + std::string(kDash) +
                        quotedForModel(decision.quote));
    for (const LandOpenQuestion& question : output.openQuestions)
        lines.push_back("Open question: " + question.text + std::string(kDash) + quotedForModel(question.quote));
    for (const LandCommitment& commitment : output.commitments)
        lines.push_back("Commitment [" + std::string(rawValue(commitment.direction)) + ", " +
                        std::string(rawValue(commitment.certainty)) + "] " + commitment.speaker + std::string(kArrow) +
                        commitment.who + " (" + commitment.whoKey + "): " + commitment.what + "; due " +
                        commitment.due.value_or("null") + " (" + quotedForModel(commitment.dueRaw) + ")" +
                        std::string(kDash) + quotedForModel(commitment.quote));
    for (const LandResolution& resolution : output.resolutions)
        lines.push_back("Resolution " + resolution.id + ": " + std::string(rawValue(resolution.status)) + " new_due " +
                        resolution.newDue.value_or("null") + std::string(kDash) + quotedForModel(resolution.quote));
    for (const LandMemoryFact& fact : output.memory)
        lines.push_back("Memory [" + std::string(rawValue(fact.kind)) + ", " + std::string(rawValue(fact.certainty)) +
                        "] " + fact.entityKey + ": " + fact.fact + std::string(kDash) + quotedForModel(fact.quote));
    if (!output.unresolvedSpeakers.empty())
        lines.push_back("Unresolved speakers: " + text::join(output.unresolvedSpeakers, ", "));
    for (const std::string& item : output.notSure) lines.push_back("Not sure: " + item);
    return text::join(lines, "\n");
}

} // namespace

const std::set<std::string>& LandInputBuilder::selfLabels() {
    // Entries are lower case, so callers must lower-case a label before looking it up.
    static const std::set<std::string> labels{"me", "you"};
    return labels;
}

// Trimming and lower-casing serve only the comparison: " Me " is dropped, but the names that stay
// keep their original spelling and order.
std::vector<std::string> LandInputBuilder::withoutSelfLabels(const std::vector<std::string>& participants) {
    std::vector<std::string> out;
    out.reserve(participants.size());
    for (const std::string& participant : participants)
        if (!selfLabels().contains(text::lowercased(text::trimWhitespaceAndNewlines(participant))))
            out.push_back(participant);
    return out;
}

LandInput LandInputBuilder::build(const TranscriptDocument& document, const std::string& userName,
                                  const std::vector<LandOpenFollowUp>& openFollowUps,
                                  const std::vector<LandAttendeeStub>& attendeeStubs,
                                  const std::vector<Correction>& corrections,
                                  const std::optional<std::vector<Turn>>& turns,
                                  const std::optional<LandChunk>& chunk) {
    // Takes the first stubs in the caller's order: of 5 given 3 are kept, of 2 both. Taking the
    // minimum keeps the iterator below within the vector.
    const size_t stubCount = std::min(attendeeStubs.size(), kMaxAttendeeStubs);
    return LandInput{
        .version = 1,
        .hash = "",
        .meeting =
            LandInputMeeting{
                .title = document.title,
                .date = document.date,
                .participants = document.participants,
                .remoteLabelCount = remoteLabelCount(document.turns, userName),
                .turns = turns ? *turns : document.turns,
            },
        .userName = userName,
        .openFollowUps = openFollowUps,
        .attendeeStubs = std::vector<LandAttendeeStub>(attendeeStubs.begin(),
                                                       attendeeStubs.begin() + static_cast<ptrdiff_t>(stubCount)),
        .corrections = Corrections::lines(Corrections::forRecipe(corrections)),
        .chunk = chunk,
    };
}

// Fills each chunk greedily and keeps the turns whole and in order. With maxBytes 100 and costs
// 60, 30 and 20, the first two make a chunk of 90 and the third starts a new one. No turns give no
// chunks.
std::vector<std::vector<LandInputBuilder::Turn>> LandInputBuilder::chunks(const std::vector<Turn>& turns,
                                                                          int64_t maxBytes) {
    std::vector<std::vector<Turn>> out;
    std::vector<Turn> current;
    int64_t cost = 0;
    for (const Turn& turn : turns) {
        const int64_t turnCost = costOf(turn);
        // The empty test lets a turn that is larger than maxBytes form a chunk alone, so a chunk
        // may exceed the limit; without it an empty chunk would be pushed first.
        if (!current.empty() && cost + turnCost > maxBytes) {
            out.push_back(std::move(current));
            // A moved-from vector has no guaranteed content, so it is cleared before it is filled
            // again.
            current.clear();
            cost = 0;
        }
        current.push_back(turn);
        cost += turnCost;
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

// Makes one turn per output, with speakers such as "Part 1 of 3". The numbers follow the vector's
// order, so outputs must come in chunk order.
std::vector<LandInputBuilder::Turn> LandInputBuilder::reduceTurns(const std::vector<LandOutput>& outputs) {
    std::vector<Turn> out;
    out.reserve(outputs.size());
    for (size_t k = 0; k < outputs.size(); ++k)
        out.push_back(Turn{.speaker = "Part " + std::to_string(k + 1) + " of " + std::to_string(outputs.size()),
                           .text = synthesis(outputs[k])});
    return out;
}

// Counts distinct speaker labels after trimming and lower-casing, so "Speaker 2" and "speaker 2 "
// are one. The user is left out under a self label or the key of the user name.
int64_t LandInputBuilder::remoteLabelCount(const std::vector<Turn>& turns, std::string_view userName) {
    const std::optional<std::string> userKey = nameKey(userName);
    std::set<std::string> labels;
    for (const Turn& turn : turns) {
        const std::string_view trimmed = text::trimBlanks(turn.speaker);
        std::string label = text::lowercased(trimmed);
        if (selfLabels().contains(label)) continue;
        if (userKey) {
            const std::optional<std::string> key = nameKey(trimmed);
            // A label that yields no key still counts as a voice, unlike in remoteParticipants,
            // where an entry without a key is dropped.
            if (key && *key == *userKey) continue;
        }
        labels.insert(std::move(label));
    }
    return static_cast<int64_t>(labels.size());
}

std::vector<std::string> LandInputBuilder::remoteParticipants(const std::vector<std::string>& participants,
                                                              std::string_view userName) {
    // The user is known however the accents of either name were composed:
    // both sides are compared lower-cased and composed.
    std::optional<std::string> userKey = nameKey(userName);
    if (userKey) userKey = text::nfc(*userKey);
    const std::string_view userText = text::trimBlanks(userName);
    const std::string userLower = text::nfc(text::lowercased(userText));
    // Empty pieces come from repeated spaces and must not count as words, or a one-word name could
    // be taken for a longer one.
    size_t userWords = 0;
    for (const std::string& piece : text::split(userText, " "))
        if (!piece.empty()) ++userWords;

    // Compares only the participant's first word; the return inside the loop ends it at the first
    // piece that is not empty.
    const auto isFirstNameMatch = [&](const std::string& participant) {
        for (const std::string& piece : text::split(text::lowercased(participant), " "))
            if (!piece.empty()) return text::nfc(piece) == userLower;
        return false;
    };
    std::optional<std::string> alias;
    // A user known by a single word may be listed under a full name, which the key comparison
    // would miss. A longer user name gets no such guess.
    if (userWords == 1) {
        size_t matches = 0;
        for (const std::string& participant : participants)
            if (isFirstNameMatch(participant)) {
                ++matches;
                alias = participant;
            }
        // Two participants with that first name leave it open which one is the user, so neither is
        // dropped on this ground; with exactly one match it is taken to be the user.
        if (matches != 1) alias.reset();
    }

    std::vector<std::string> out;
    for (const std::string& participant : participants) {
        if (text::trimWhitespaceAndNewlines(participant).empty()) continue;
        const std::optional<std::string> key = nameKey(participant);
        // Removes the user by key, and also entries from which no key can be made.
        if (!key || (userKey && text::nfc(*key) == *userKey)) continue;
        if (alias && participant == *alias) continue;
        // Generic labels do not name a person. What remains keeps its order and spelling, and
        // repeats are not removed.
        if (EntityKeys::isGenericLabel(participant)) continue;
        out.push_back(participant);
    }
    return out;
}

} // namespace ostrel
