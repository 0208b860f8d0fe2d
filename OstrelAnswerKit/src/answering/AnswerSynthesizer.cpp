// The shaped answer every synthesizer offers, and the error case names.
#include "OstrelAnswerKit/AnswerSynthesizer.h"

#include "OstrelAnswerKit/StructuredAnswerParser.h"

namespace ostrel {

// Gives each synthesis error a fixed name and turns a plain synthesized answer into a shaped one.
// The shaping happens after the writing, by parsing the text that came back.
std::string_view AnswerSynthesisError::caseName(Case errorCase) {
    switch (errorCase) {
        case Case::unavailable: return "unavailable";
        case Case::emptyInput: return "emptyInput";
        case Case::emptyOutput: return "emptyOutput";
        case Case::cancelled: return "cancelled";
    }
    return "unavailable";
}

StructuredAnswer AnswerSynthesizer::synthesize(const std::string& question,
                                               const std::vector<RetrievedCitation>& citations,
                                               AnswerShape shape) const {
    // Runs the two-argument overload, which is not told the shape.
    SynthesizedAnswer answer = synthesize(question, citations);
    if (shape == AnswerShape::prose) return StructuredAnswer::prose(answer);
    // The parser may fall back to prose, so callers should look at the result's shape, not the one
    // they asked for.
    return StructuredAnswerParser::parse(answer.text, shape, answer.citationIDs);
}

} // namespace ostrel
