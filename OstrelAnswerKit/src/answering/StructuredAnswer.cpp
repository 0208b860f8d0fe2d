// The prose form of a synthesized answer.
#include "OstrelAnswerKit/StructuredAnswer.h"

namespace ostrel {

StructuredAnswer StructuredAnswer::prose(const SynthesizedAnswer& answer) {
    return StructuredAnswer{AnswerShape::prose, std::nullopt, {}, answer.text, answer.citationIDs};
}

} // namespace ostrel
