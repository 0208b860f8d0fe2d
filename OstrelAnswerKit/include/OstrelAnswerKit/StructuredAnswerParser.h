// Reads a Markdown answer written in a timeline or commitments shape into a
// StructuredAnswer. Whatever the writer produced, the result is valid: text
// without the asked-for form falls back to prose carrying the whole text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "OstrelAnswerKit/AnswerShape.h"
#include "OstrelAnswerKit/StructuredAnswer.h"

namespace ostrel {

struct StructuredAnswerParser {
    StructuredAnswerParser() = delete;

    static constexpr std::string_view timelineHeading = "## Timeline";
    static constexpr std::string_view commitmentsHeading = "## Commitments";
    static constexpr std::string_view entrySeparator = " \u2014 ";
    static constexpr std::string_view undated = "undated";
    static constexpr std::string_view unowned = "unowned";
    static constexpr std::string_view noneLine = "(none)";

    // Never fails. `citationIDs` is carried over unchanged in every case.
    static StructuredAnswer parse(std::string_view text, AnswerShape shape,
                                  const std::vector<std::string>& citationIDs);

    // One bullet entry (without its bullet) read for the given shape.
    static StructuredAnswer::Item parseEntry(std::string_view entry, AnswerShape shape);
    // Exactly 10 characters, "-" at the 5th and 8th, number characters elsewhere.
    static bool isDay(std::string_view text);
};

} // namespace ostrel
