// What a model-backed synthesizer sends to its model: the fixed system
// instructions, the user message listing the numbered sources, and the format
// instructions of the timeline and commitments shapes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelAnswerKit/AnswerShape.h"
#include "OstrelAnswerKit/RetrievedCitation.h"

namespace ostrel {

struct GroundedAnswerPrompt {
    GroundedAnswerPrompt() = delete;

    // Five lines, no final line feed.
    static const std::string& instructions();
    // "Question: ...", the sources as "[n] title — date — with ..." headers
    // with their snippets as bullet lines, and the closing request. Sources
    // are numbered by position; their ids do not appear.
    static std::string build(std::string_view question, const std::vector<RetrievedCitation>& citations);
    // Absent for prose; the exact form StructuredAnswerParser reads back otherwise.
    static std::optional<std::string> shapeInstructions(AnswerShape shape);
};

} // namespace ostrel
