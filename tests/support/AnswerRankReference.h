// The answer ranking done the plain way, for tests and fuzz targets to hold
// the fast one to: every field tokenised whole and every keyword counted in
// its token list, no rule-out, no counting while walking, no dropping of
// transcripts on the way. IDF weights and saturation only (no cut-off, no
// recency, no participation); hits in the given order, unsorted.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OstrelMarkdownKit/QueryTokenizer.h"
#include "OstrelMarkdownKit/RankedTranscriptSearch.h"
#include "OstrelMarkdownKit/TranscriptDocument.h"
#include "OstrelPlatform/Text.h"

namespace ostrel::testing {

// The ranking result for one transcript. The whole-number score and the relevance are computed
// apart: the score comes from turns and bonuses, the relevance from weighted keyword counts.
struct ReferenceAnswerHit {
    std::string id;
    int64_t matchedKeywords = 0;
    int64_t matchingTurns = 0;
    int64_t score = 0;
    double relevance = 0;
};

// Works in two passes, because a keyword's weight depends on how many documents hold it, which is
// known only after all of them are read. The first pass gathers evidence for each document and
// keyword, the second turns it into hits. `k` sets how soon repeated matches stop adding
// relevance.
inline std::vector<ReferenceAnswerHit> referenceAnswerRank(
    const std::vector<std::pair<std::string, TranscriptDocument>>& items, std::string_view question, double k) {
    using Search = RankedTranscriptSearch;
    // Each keyword is kept as its list of space-separated parts, the form the token counter takes;
    // empty parts are dropped.
    std::vector<std::vector<std::string>> keywords;
    for (const std::string& keyword : QueryTokenizer::keywords(question)) {
        std::vector<std::string> stems;
        for (const std::string& piece : platform::text::split(keyword, " "))
            if (!piece.empty()) stems.push_back(piece);
        keywords.push_back(std::move(stems));
    }
    std::vector<ReferenceAnswerHit> hits;
    // A question that yields no keywords gives no hits, rather than every document with a zero
    // score.
    if (keywords.empty()) return hits;
    auto count = [](const std::vector<std::string>& keyword, const std::string& field) {
        return static_cast<double>(QueryTokenizer::count(keyword, QueryTokenizer::tokens(field)));
    };
    struct Evidence {
        double tf = 0;
        std::vector<bool> turns;
        bool title = false;
        bool participant = false;
    };
    // Indexed by document, then by keyword, in the order of `items` and `keywords`.
    std::vector<std::vector<Evidence>> all;
    std::vector<double> frequency(keywords.size(), 0);
    for (const auto& [id, document] : items) {
        std::vector<Evidence> perKeyword;
        for (size_t w = 0; w < keywords.size(); ++w) {
            Evidence e;
            for (const auto& turn : document.turns) {
                double n = count(keywords[w], turn.text);
                // Pushed for turns without a match too, so that the flag's index stays the turn's
                // index.
                e.turns.push_back(n > 0);
                e.tf += n;
            }
            // These fields add to the term count at weight one but mark no turn, so they raise the
            // relevance and never `matchingTurns`.
            for (const std::string* field :
                 {&document.notes, &document.summary, &document.actionItems, &document.keyMoments})
                e.tf += count(keywords[w], *field);
            double inTitle = count(keywords[w], document.title);
            e.title = inTitle > 0;
            e.tf += Search::titleTermWeight * inTitle;
            double inNames = 0;
            for (const std::string& name : document.participants) inNames += count(keywords[w], name);
            e.participant = inNames > 0;
            e.tf += Search::participantTermWeight * inNames;
            // Counts documents, not occurrences: a keyword found ten times in one transcript adds
            // one.
            if (e.tf > 0) ++frequency[w];
            perKeyword.push_back(std::move(e));
        }
        all.push_back(std::move(perKeyword));
    }
    const double n = static_cast<double>(items.size());
    for (size_t d = 0; d < items.size(); ++d) {
        ReferenceAnswerHit hit;
        hit.id = items[d].first;
        std::vector<bool> turns(items[d].second.turns.size(), false);
        bool title = false;
        bool participant = false;
        for (size_t w = 0; w < keywords.size(); ++w) {
            const Evidence& e = all[d][w];
            if (!(e.tf > 0)) continue;
            ++hit.matchedKeywords;
            // A rarer keyword weighs more. With three documents, one found in a single document
            // weighs 1 + ln(4/2), about 1.69, and one found in all three weighs 1 + ln(4/4) = 1,
            // the lowest possible.
            double weight = 1 + std::log((n + 1) / (frequency[w] + 1));
            // Repeats add less and less. With k = 1.2, a count of 1 gives a factor of 1, a count
            // of 3 gives 3 * 2.2 / 4.2, about 1.57, and no count reaches 2.2.
            hit.relevance += weight * e.tf * (k + 1) / (e.tf + k);
            // Flags are merged across keywords, so a turn that holds several of them still counts
            // once.
            for (size_t t = 0; t < turns.size(); ++t) turns[t] = turns[t] || e.turns[t];
            title = title || e.title;
            participant = participant || e.participant;
        }
        if (hit.matchedKeywords == 0) continue;
        for (bool t : turns) hit.matchingTurns += t ? 1 : 0;
        // Each bonus is added at most once, however many keywords the title or the names match.
        hit.score = hit.matchingTurns + (title ? Search::titleBonus : 0) + (participant ? Search::participantBonus : 0);
        hits.push_back(std::move(hit));
    }
    return hits;
}

// The document as a transcript file a scan reads, each field in its place;
// what MarkdownTranscriptParser makes of it is the document that file gives.
inline std::string transcriptMarkdown(const TranscriptDocument& document) {
    std::string text = "---\ntitle: " + document.title + "\ndate: " + document.date + "\n";
    if (!document.startedAt.empty()) text += "started_at: " + document.startedAt + "\n";
    text += "participants:\n";
    for (const std::string& name : document.participants) text += "  - " + name + "\n";
    text += "source: Ostrel\n---\n\n## Notes\n\n" + document.notes + "\n\n## Transcript\n\n";
    for (const auto& turn : document.turns) text += "**" + turn.speaker + ":** " + turn.text + "\n\n";
    // The notes and transcript headings above are written even when they have nothing under them;
    // these three sections appear only when they have text.
    const std::pair<const char*, const std::string*> sections[] = {
        {"## Summary", &document.summary},
        {"## Action Items", &document.actionItems},
        {"## Key Moments", &document.keyMoments},
    };
    for (const auto& [heading, body] : sections) {
        if (!body->empty()) text += std::string(heading) + "\n\n" + *body + "\n\n";
    }
    return text;
}

} // namespace ostrel::testing
