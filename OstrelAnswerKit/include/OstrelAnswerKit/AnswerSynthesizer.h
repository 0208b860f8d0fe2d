// The interface through which answers are written: a synthesizer turns a
// question and numbered sources into a short cited answer. The host
// application supplies the model-backed synthesizers and drives them; the
// calls here are synchronous and report failure by throwing AnswerSynthesisError.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelAnswerKit/AnswerShape.h"
#include "OstrelAnswerKit/RetrievedCitation.h"
#include "OstrelAnswerKit/StructuredAnswer.h"
#include "OstrelAnswerKit/SynthesizedAnswer.h"

namespace ostrel {

// Why a synthesis failed. It carries no message meant for users: the caller
// decides what to show.
class AnswerSynthesisError : public std::runtime_error {
public:
    enum class Case {
        unavailable, // the synthesizer cannot answer at this time
        emptyInput,  // the request held no sources
        emptyOutput, // the synthesizer produced no text
        cancelled,   // for the host's synthesizers; none of ours throws it
    };

    explicit AnswerSynthesisError(Case errorCase)
        : std::runtime_error(std::string(caseName(errorCase))), errorCase(errorCase) {}

    static std::string_view caseName(Case errorCase);

    bool operator==(const AnswerSynthesisError& other) const { return errorCase == other.errorCase; }

    Case errorCase;
};

class AnswerSynthesizer {
public:
    virtual ~AnswerSynthesizer() = default;

    // A short machine name.
    virtual std::string label() const = 0;
    // The name shown to a user.
    virtual std::string displayName() const = 0;
    // True when synthesize can run now.
    virtual bool isAvailable() const = 0;
    // Sources in number order. Throws AnswerSynthesisError (the host's
    // synthesizers may throw other errors; callers pass them on).
    virtual SynthesizedAnswer synthesize(const std::string& question,
                                         const std::vector<RetrievedCitation>& citations) const = 0;

    // The answer in a shape, through synthesize() above: prose as it came,
    // other shapes read by StructuredAnswerParser with the answer's citation
    // ids. Errors of synthesize() pass through unchanged.
    StructuredAnswer synthesize(const std::string& question, const std::vector<RetrievedCitation>& citations,
                                AnswerShape shape) const;

protected:
    AnswerSynthesizer() = default;
    AnswerSynthesizer(const AnswerSynthesizer&) = default;
    AnswerSynthesizer& operator=(const AnswerSynthesizer&) = default;
};

} // namespace ostrel
