// The extractive answers: snippet list, timeline and commitments list.
#include "OstrelAnswerKit/ExtractiveFloor.h"

#include <algorithm>
#include <set>

#include "OstrelAnswerKit/AskIntentRouter.h"
#include "OstrelAnswerKit/CommitmentExtractor.h"
#include "OstrelAnswerKit/StructuredAnswerParser.h"
#include "OstrelPlatform/Text.h"
#include "QuotedSnippet.h"

namespace ostrel {

namespace {

namespace text = platform::text;

// Answers by quoting instead of generating: the question is routed to an intent and a shape,
// markdown() writes the matching bullets, and one synthesize overload hands that text to the
// parser for a structured result. Bracketed numbers are one-based positions in the caller's
// citation list, so the ids returned or parsed beside the text must keep that list's order.
// Transcripts given at construction serve only the commitments shape; the other shapes read the
// citations alone.
std::string cited(size_t number) { return " [" + std::to_string(number) + "]"; }

// A negative cap must become 0 before the cast, since -1 as size_t would be a huge limit.
size_t capped(int64_t cap) { return cap > 0 ? static_cast<size_t>(cap) : 0; }

} // namespace

ExtractiveFloor::ExtractiveFloor(std::vector<std::string> aliases,
                                 const std::vector<std::pair<std::string, TranscriptDocument>>& pairs, int64_t snippets,
                                 int64_t commitmentsCap)
    : userAliases(std::move(aliases)), snippetCap(snippets), commitmentCap(commitmentsCap) {
    // emplace leaves an existing entry alone, so the first document wins when an id comes twice.
    for (const auto& [id, document] : pairs) documents.emplace(id, document);
}

// Narrows the commitments list to one side of the debt; a plan question counts as asking what the
// user owes. Other intents give no direction to select by.
std::optional<Commitment::Direction> ExtractiveFloor::direction(AskIntent intent) {
    switch (intent) {
        case AskIntent::plan:
        case AskIntent::myCommitments: return Commitment::Direction::userOwes;
        case AskIntent::owedToMe: return Commitment::Direction::owedToUser;
        default: return std::nullopt;
    }
}

std::vector<Commitment> ExtractiveFloor::commitments(const std::vector<RetrievedCitation>& citations,
                                                     AskIntent intent) const {
    std::vector<Commitment> all;
    for (const RetrievedCitation& citation : citations) {
        auto found = documents.find(citation.id);
        // A citation without a stored transcript adds no commitments, but it still keeps its
        // number in the answer.
        if (found == documents.end()) continue;
        std::vector<Commitment> more = CommitmentExtractor::extract(found->second, citation.id, userAliases);
        all.insert(all.end(), more.begin(), more.end());
    }
    // Selection runs once on the merged list, so the cap holds for the whole answer and not for
    // each meeting.
    return CommitmentExtractor::select(all, direction(intent), commitmentCap);
}

std::string ExtractiveFloor::markdown(const std::vector<RetrievedCitation>& citations, AnswerShape shape,
                                      AskIntent intent) const {
    // Bounds the timeline and the plain snippet list; the commitments list is limited by
    // commitmentCap instead.
    const size_t lineCap = capped(snippetCap);
    if (shape == AnswerShape::timeline) {
        std::vector<std::pair<size_t, const RetrievedCitation*>> dated;
        for (size_t i = 0; i < citations.size(); ++i) {
            // The number is fixed before sorting, so a citation third in the input still ends in
            // [3] when its date moves it to the top.
            if (!citations[i].snippets.empty()) dated.emplace_back(i + 1, &citations[i]);
        }
        // Dates compare as text, which is chronological for ISO dates; an empty date sorts before
        // the rest. Stability keeps citations of the same date in input order.
        std::stable_sort(dated.begin(), dated.end(),
                         [](const auto& a, const auto& b) { return a.second->date < b.second->date; });
        // Cutting after the sort keeps the earliest entries: with five dated citations and a cap
        // of 3, the two latest drop out.
        if (dated.size() > lineCap) dated.resize(lineCap);
        std::vector<std::string> lines{std::string(StructuredAnswerParser::timelineHeading)};
        for (const auto& [number, citation] : dated) {
            // One line per citation, ending in its number: a snippet's own
            // line breaks would start lines the reader takes for more items.
            lines.push_back("- " + (citation->date.empty() ? std::string("undated") : citation->date) + " \u2014 " +
                            quotedOnOneLine(citation->snippets.front()) + cited(number));
        }
        // "(none)" only when no citation has a snippet: a zero cap leaves the heading alone.
        bool anySnippet = std::any_of(citations.begin(), citations.end(),
                                      [](const RetrievedCitation& c) { return !c.snippets.empty(); });
        if (!anySnippet) lines.emplace_back(StructuredAnswerParser::noneLine);
        return text::join(lines, "\n");
    }

    // With no transcripts at all, a commitments request falls through to the snippet list below,
    // which has no heading.
    if (shape == AnswerShape::commitments && !documents.empty()) {
        std::vector<Commitment> listed = commitments(citations, intent);
        std::vector<std::string> lines;
        std::set<std::string> meetings;
        // The set counts each meeting once, so three commitments from two meetings are summarised
        // as 3 and 2.
        for (const Commitment& commitment : listed) meetings.insert(commitment.meetingID);
        if (auto summary = CommitmentExtractor::summary(static_cast<int64_t>(listed.size()),
                                                        static_cast<int64_t>(meetings.size()))) {
            lines.push_back(*summary);
        }
        lines.emplace_back(StructuredAnswerParser::commitmentsHeading);
        for (const Commitment& commitment : listed) {
            size_t number = 1;
            for (size_t i = 0; i < citations.size(); ++i) {
                // The merged list carries meeting ids, not numbers, so the position is looked up
                // again; if an id is cited twice, the first position is used.
                if (citations[i].id == commitment.meetingID) {
                    number = i + 1;
                    break;
                }
            }
            // A speaker label may span lines; the item must not.
            lines.push_back("- " + quotedOnOneLine(commitment.owner.value_or("unowned")) + " \u2014 " +
                            quotedOnOneLine(commitment.text) + cited(number));
        }
        if (listed.empty()) lines.emplace_back(StructuredAnswerParser::noneLine);
        return text::join(lines, "\n");
    }

    std::vector<std::string> lines;
    for (size_t i = 0; i < citations.size(); ++i) {
        const auto& snippets = citations[i].snippets;
        // Two snippets at most per citation, so one long meeting cannot fill the list by itself.
        for (size_t s = 0; s < std::min<size_t>(snippets.size(), 2); ++s) {
            // The cap counts lines across all citations. With a cap of 3 and two citations of
            // three snippets each, the lines end in [1], [1] and [2]; a cap of 0 gives empty text.
            if (lines.size() < lineCap) lines.push_back("- " + text::collapseWhitespace(snippets[s]) + cited(i + 1));
        }
    }
    return text::join(lines, "\n");
}

SynthesizedAnswer ExtractiveFloor::synthesize(const std::string& question,
                                              const std::vector<RetrievedCitation>& citations) const {
    if (citations.empty()) throw AnswerSynthesisError(AnswerSynthesisError::Case::emptyInput);
    AskPlan plan = AskIntentRouter::route(question, std::nullopt, false);
    SynthesizedAnswer answer{markdown(citations, plan.shape, plan.intent), {}};
    // Ids go in unsorted and with duplicates kept, so the number [n] in the markdown belongs to
    // the id at index n - 1.
    for (const RetrievedCitation& citation : citations) answer.citationIDs.push_back(citation.id);
    return answer;
}

StructuredAnswer ExtractiveFloor::synthesize(const std::string& question,
                                             const std::vector<RetrievedCitation>& citations, AnswerShape shape) const {
    if (citations.empty()) throw AnswerSynthesisError(AnswerSynthesisError::Case::emptyInput);
    // The caller's shape decides the layout here; the routed plan supplies only the intent, which
    // picks the commitment direction.
    AskPlan plan = AskIntentRouter::route(question, std::nullopt, false);
    std::vector<std::string> ids;
    for (const RetrievedCitation& citation : citations) ids.push_back(citation.id);
    return StructuredAnswerParser::parse(markdown(citations, shape, plan.intent), shape, ids);
}

} // namespace ostrel
