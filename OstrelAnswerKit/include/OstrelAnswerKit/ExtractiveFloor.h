// The synthesizer that needs no model: it answers by quoting the retrieved
// transcripts as a snippet list, a dated timeline or a commitments list, each
// line ending in its source's bracketed number. Hosts can always fall back on it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OstrelAnswerKit/AnswerShape.h"
#include "OstrelAnswerKit/AnswerSynthesizer.h"
#include "OstrelAnswerKit/AskIntent.h"
#include "OstrelAnswerKit/Commitment.h"
#include "OstrelMarkdownKit/TranscriptDocument.h"

namespace ostrel {

struct ExtractiveFloor : AnswerSynthesizer {
    std::vector<std::string> userAliases;                // handed to the commitment extractor
    std::map<std::string, TranscriptDocument> documents; // transcripts whose commitments may be listed
    int64_t snippetCap = 0;                              // most snippet lines, and most timeline lines, of one answer
    int64_t commitmentCap = 0;                           // most commitments of one answer

    // When an id repeats among `documents`, the first pair keeps it.
    ExtractiveFloor(std::vector<std::string> userAliases,
                    const std::vector<std::pair<std::string, TranscriptDocument>>& documents, int64_t snippetCap,
                    int64_t commitmentCap);

    std::string label() const override { return "extractive-floor"; }
    std::string displayName() const override { return "From your transcripts"; }
    bool isAvailable() const override { return true; }
    // Throws AnswerSynthesisError(emptyInput) without citations; otherwise the
    // Markdown of the question's planned shape and intent, citing every source.
    SynthesizedAnswer synthesize(const std::string& question,
                                 const std::vector<RetrievedCitation>& citations) const override;
    // The floor's own shaped answer: rendered in the requested shape (the
    // question's plan gives only the intent), read back by StructuredAnswerParser.
    StructuredAnswer synthesize(const std::string& question, const std::vector<RetrievedCitation>& citations,
                                AnswerShape shape) const;

    // Never fails; caps below 0 count as 0.
    std::string markdown(const std::vector<RetrievedCitation>& citations, AnswerShape shape, AskIntent intent) const;
    std::vector<Commitment> commitments(const std::vector<RetrievedCitation>& citations, AskIntent intent) const;
    // userOwes for plan and myCommitments, owedToUser for owedToMe, else every direction.
    static std::optional<Commitment::Direction> direction(AskIntent intent);
};

} // namespace ostrel
