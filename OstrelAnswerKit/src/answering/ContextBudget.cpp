// The budget table and the character-count token estimate.
#include "OstrelAnswerKit/ContextBudget.h"

#include "OstrelPlatform/Text.h"

namespace ostrel {

// Sets a token budget per question intent, which the deep tier replaces with one fixed figure, and
// estimates a text's tokens from its grapheme count.
int64_t ContextBudget::tokens(AskIntent intent) {
    switch (intent) {
        case AskIntent::plan:
        case AskIntent::myCommitments:
        case AskIntent::owedToMe:
        case AskIntent::decisions: return 30000;
        case AskIntent::catchUp: return 60000;
        case AskIntent::freeform: return 40000;
        case AskIntent::openEnded: return 120000;
    }
    return 40000;
}

int64_t ContextBudget::tokens(AskIntent intent, AnswerTier tier) {
    return tier == AnswerTier::deep ? deepTokens : tokens(intent);
}

int64_t ContextBudget::tokens(const AskPlan& plan) { return tokens(plan.intent, plan.tier); }

int64_t ContextBudget::estimateTokens(std::string_view text) {
    // Adding 3 rounds the quarter up: 5 graphemes give 8 / 4 = 2, empty text 0.
    // PackEstimate::tokens repeats this formula, so change both together.
    return (static_cast<int64_t>(platform::text::graphemeCount(text)) + 3) / 4;
}

} // namespace ostrel
