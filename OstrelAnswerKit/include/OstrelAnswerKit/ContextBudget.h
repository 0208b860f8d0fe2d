// Token budgets of answer context packs by intent and tier, and the token
// estimate they are measured in (user-perceived characters / 4, rounded up).
#pragma once

#include <cstdint>
#include <string_view>

#include "OstrelAnswerKit/AskIntent.h"
#include "OstrelAnswerKit/AskPlan.h"

namespace ostrel {

struct ContextBudget {
    ContextBudget() = delete;

    // The smallest per-meeting share of a pack's budget.
    static constexpr int64_t minimumPerMeeting = 1500;
    static constexpr int64_t deepTokens = 120000;

    static int64_t tokens(AskIntent intent);
    // deepTokens for the deep tier, else the intent's budget.
    static int64_t tokens(AskIntent intent, AnswerTier tier);
    static int64_t tokens(const AskPlan& plan);
    // (grapheme clusters + 3) / 4; 0 for the empty text. Never a tokenizer.
    static int64_t estimateTokens(std::string_view text);
};

} // namespace ostrel
