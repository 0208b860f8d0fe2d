// Finds the known people and folders a question names and turns them into a
// meeting scope, returning the question without those names so keyword
// ranking works on what is left. Whole words, case- and diacritic-insensitive,
// longest name first; quoted text is never matched.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "OstrelMarkdownKit/AnswerScope.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

struct QueryVocabulary {
    std::vector<std::string> people;  // as they appear in meetings
    std::vector<std::string> folders; // "/"-separated, relative to the transcripts folder

    bool operator==(const QueryVocabulary&) const = default;
};

struct QueryEntityResolver {
    QueryEntityResolver() = delete;

    struct Resolution {
        AnswerScope scope;                // participant and folder of the names found
        std::string strippedQuestion;     // the question without them, spacing tidied
        std::vector<std::string> phrases; // as written in the question, in question order

        bool operator==(const Resolution&) const = default;

        // The resolution of an empty question.
        static const Resolution& none();
    };

    // `claimed`: texts other steps already took (masked wherever they occur).
    // `excluded`: names not to resolve; they still mask shorter names inside them.
    static Resolution resolve(std::string_view question, const QueryVocabulary& vocabulary,
                              const std::vector<std::string>& claimed, const std::vector<std::string>& excluded);
    // Placeholders of transcripts rather than names: "them", "speaker",
    // "speaker 3", "someone in marketing", "you", ...
    static bool isGenericLabel(std::string_view label);
    // Trimmed of blanks, blank entries dropped, later folded repeats dropped.
    static std::vector<std::string> uniqueFolded(const std::vector<std::string>& names);

    // Byte ranges of the question from an opening quote through the next
    // quote character; an unclosed quote gives none.
    static std::vector<platform::TextRange> quotedSpans(std::string_view text);
    // Non-overlapping byte ranges where `term` occurs ignoring case and
    // diacritics; with `wholeWord`, bounded by non-alphanumerics, with a
    // possessive "'s" taken into the range.
    static std::vector<platform::TextRange> occurrences(std::string_view term, std::string_view text, bool wholeWord);
};

} // namespace ostrel
