// Fills an answer context pack from the meetings in scope within a token
// budget: a window of turns around each keyword hit (or turns from the start),
// notes and action items always kept, an equal share per meeting with a
// floor, then the oldest meetings and last turns dropped until it fits.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OstrelAnswerKit/AnswerContextPack.h"
#include "OstrelAnswerKit/AskIntent.h"
#include "OstrelMarkdownKit/TranscriptDocument.h"

namespace ostrel {

struct GroundingBuilder {
    GroundingBuilder() = delete;

    using Scoped = std::pair<std::string, TranscriptDocument>;

    // `hitLines`: 0-based turn indexes per meeting id. Never fails; the pack
    // may still exceed the budget when one meeting's header, notes and action
    // items alone do.
    static AnswerContextPack build(const std::vector<Scoped>& scoped, AskIntent intent,
                                   const std::map<std::string, std::vector<int64_t>>& hitLines, int64_t budget);
    // Turns kept each side of a hit; nothing for intents read from the start.
    static std::optional<int64_t> radius(AskIntent intent);
    // Nearest turns to the hits first; a turn that does not fit is passed
    // over and cheaper ones further away may still be taken. Transcript order.
    static std::vector<AnswerContextPack::Turn> turns(const TranscriptDocument& document,
                                                      const std::vector<int64_t>& around, int64_t radius,
                                                      int64_t budget);
    // Turns from the start until the first one that does not fit.
    static std::vector<AnswerContextPack::Turn> fullTurns(const TranscriptDocument& document, int64_t budget);

    // A pack meeting with the document's header, notes and action items.
    static AnswerContextPack::Meeting meeting(const std::string& id, const TranscriptDocument& document,
                                              std::vector<AnswerContextPack::Turn> turns);
    static int64_t headerCost(const AnswerContextPack::Meeting& meeting);
};

} // namespace ostrel
