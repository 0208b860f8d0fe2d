// A configurable synthesizer for exercising callers without a model: it
// answers with a fixed response, or fails the way a real one would.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "OstrelAnswerKit/AnswerSynthesizer.h"

namespace ostrel {

struct MockAnswerSynthesizer : AnswerSynthesizer {
    bool available;                      // what isAvailable() answers
    std::optional<std::string> response; // the text of every successful synthesis

    MockAnswerSynthesizer(bool available, std::optional<std::string> response)
        : available(available), response(std::move(response)) {}

    std::string label() const override { return "mock"; }
    std::string displayName() const override { return "Mock synthesizer"; }
    bool isAvailable() const override { return available; }
    // Ignores the question. Throws, in this order of checks: unavailable,
    // emptyInput (no sources), emptyOutput (no response, or an empty one;
    // white space counts as text). Cites every source.
    SynthesizedAnswer synthesize(const std::string& question,
                                 const std::vector<RetrievedCitation>& citations) const override;
    using AnswerSynthesizer::synthesize;
};

} // namespace ostrel
