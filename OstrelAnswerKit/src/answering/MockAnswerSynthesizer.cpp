// The mock synthesizer's fixed answers and failures.
#include "OstrelAnswerKit/MockAnswerSynthesizer.h"

namespace ostrel {

// Returns the preset response with the ids of all given citations in their order, ignoring the
// question; the checks run in sequence, so being unavailable is reported before empty input, and
// that before a missing or empty response.
SynthesizedAnswer MockAnswerSynthesizer::synthesize(const std::string& /*question*/,
                                                    const std::vector<RetrievedCitation>& citations) const {
    using Case = AnswerSynthesisError::Case;
    if (!available) throw AnswerSynthesisError(Case::unavailable);
    if (citations.empty()) throw AnswerSynthesisError(Case::emptyInput);
    if (!response || response->empty()) throw AnswerSynthesisError(Case::emptyOutput);
    SynthesizedAnswer answer{*response, {}};
    for (const RetrievedCitation& citation : citations) answer.citationIDs.push_back(citation.id);
    return answer;
}

} // namespace ostrel
