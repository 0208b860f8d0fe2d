// Raw values and JSON form of intents and tiers.
#include "OstrelAnswerKit/AskIntent.h"

#include "OstrelPlatform/Json.h"
#include "RawValues.h"

#include <string>

namespace ostrel {

// Intents and answer tiers each get a fixed word, a list of their cases and a JSON form built on
// the two. Writing goes through rawValue, and reading searches the case list for the value with
// that word, so the switch and the list have to grow together. Reading is exact and
// case-sensitive, and the optional lookups report an unknown word as absent where the JSON readers
// throw.
std::string_view rawValue(AskIntent intent) {
    switch (intent) {
        case AskIntent::plan: return "plan";
        case AskIntent::myCommitments: return "myCommitments";
        case AskIntent::owedToMe: return "owedToMe";
        case AskIntent::decisions: return "decisions";
        case AskIntent::catchUp: return "catchUp";
        case AskIntent::freeform: return "freeform";
        case AskIntent::openEnded: return "openEnded";
    }
    return "freeform";
}

// A new intent left out of this list would still be written by toJson but refused by
// askIntentFromJson.
const std::vector<AskIntent>& allAskIntents() {
    static const std::vector<AskIntent> cases{AskIntent::plan,      AskIntent::myCommitments, AskIntent::owedToMe,
                                              AskIntent::decisions, AskIntent::catchUp,       AskIntent::freeform,
                                              AskIntent::openEnded};
    return cases;
}

std::optional<AskIntent> askIntentFromRawValue(std::string_view raw) {
    return answerkit::fromRaw(allAskIntents(), raw);
}

// Only deep is tested, so a further tier would be written as "standard" until it gets a branch
// here.
std::string_view rawValue(AnswerTier tier) { return tier == AnswerTier::deep ? "deep" : "standard"; }

const std::vector<AnswerTier>& allAnswerTiers() {
    static const std::vector<AnswerTier> cases{AnswerTier::standard, AnswerTier::deep};
    return cases;
}

std::optional<AnswerTier> answerTierFromRawValue(std::string_view raw) {
    return answerkit::fromRaw(allAnswerTiers(), raw);
}

platform::Json toJson(AskIntent intent) { return platform::Json(std::string(rawValue(intent))); }

AskIntent askIntentFromJson(const platform::Json& json) {
    std::string raw = platform::json::asString(json);
    if (auto intent = askIntentFromRawValue(raw)) return *intent;
    // For the word "later" the error text reads: unknown intent "later". The call does not return.
    answerkit::unknownValue("intent", raw);
}

platform::Json toJson(AnswerTier tier) { return platform::Json(std::string(rawValue(tier))); }

AnswerTier answerTierFromJson(const platform::Json& json) {
    std::string raw = platform::json::asString(json);
    if (auto tier = answerTierFromRawValue(raw)) return *tier;
    answerkit::unknownValue("answer tier", raw);
}

} // namespace ostrel
