// Finds promises, requests and action items in one transcript by fixed
// English cue expressions over the speaker turns, the action-item section and
// the checkbox lines of the user's notes. No model; same input, same result.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "OstrelAnswerKit/Commitment.h"
#include "OstrelAnswerKit/StructuredAnswer.h"
#include "OstrelMarkdownKit/TranscriptDocument.h"

namespace ostrel {

struct CommitmentExtractor {
    CommitmentExtractor() = delete;

    static constexpr double actionItemConfidence = 0.95;
    static constexpr double firstPersonConfidence = 0.85;
    static constexpr double requestConfidence = 0.7;

    // Turn commitments in turn order, then action items in line order; empty
    // when nothing is found. `userAliases` are the names the user goes by.
    static std::vector<Commitment> extract(const TranscriptDocument& document, const std::string& id,
                                           const std::vector<std::string>& userAliases);
    // Filtered by direction (all without one), newest meeting first, then
    // direction order, then higher confidence, then input order; at most
    // `cap` (none for 0 or less).
    static std::vector<Commitment> select(const std::vector<Commitment>& commitments,
                                          std::optional<Commitment::Direction> direction, int64_t cap);
    // select() as a commitments-shaped answer citing meetings by position.
    static StructuredAnswer assemble(const std::vector<Commitment>& commitments,
                                     std::optional<Commitment::Direction> direction, int64_t cap);
    // "3 commitments across 2 meetings, quoted from your transcripts."; nothing for count below 1.
    static std::optional<std::string> summary(int64_t count, int64_t meetings);
    // A "- " or "* " bullet, not ticked "[x]": its optional owner and text.
    static std::optional<std::pair<std::optional<std::string>, std::string>> parseActionItem(std::string_view line);

    // The single tests. Each straightens typographic single quotes first.
    static std::optional<std::string> deadline(std::string_view text);
    static bool isEcho(const TranscriptDocument::Turn& turn, const std::optional<TranscriptDocument::Turn>& previous);
    static bool hasFirstPersonCue(std::string_view text);
    static bool isAddressedToListener(std::string_view text);
    static bool hasRequestCue(std::string_view text);
    static bool isAcknowledgement(std::string_view text);
};

} // namespace ostrel
