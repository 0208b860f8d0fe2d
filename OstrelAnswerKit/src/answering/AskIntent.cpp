// Raw values and JSON form of intents and tiers.
#include "OstrelAnswerKit/AskIntent.h"

#include "OstrelPlatform/JsonRecords.h"

#include <string>

namespace ostrel {

namespace records = platform::records;

namespace {

// Converts intents and answer tiers to and from their raw words and JSON. One constant table per
// enum pairs its values with words, and the writing and reading functions both use that table, so
// the two directions cannot drift apart. The JSON form is the bare raw word: toJson wraps
// rawValue, and the FromJson functions look the word up in the same table.
constexpr records::WordTable<AskIntent, 7> kAskIntentWords{{
    {AskIntent::plan, "plan"},
    {AskIntent::myCommitments, "myCommitments"},
    {AskIntent::owedToMe, "owedToMe"},
    {AskIntent::decisions, "decisions"},
    {AskIntent::catchUp, "catchUp"},
    {AskIntent::freeform, "freeform"},
    {AskIntent::openEnded, "openEnded"},
}};

// The row count is part of the type, so a new tier needs both a row here and a larger count.
constexpr records::WordTable<AnswerTier, 2> kAnswerTierWords{{
    {AnswerTier::standard, "standard"},
    {AnswerTier::deep, "deep"},
}};

} // namespace

std::string_view rawValue(AskIntent intent) { return records::wordOf(kAskIntentWords, intent); }

// The list is built on the first call and then shared, so the returned reference stays valid for
// later calls.
const std::vector<AskIntent>& allAskIntents() {
    static const std::vector<AskIntent> cases = records::casesOf(kAskIntentWords);
    return cases;
}

std::optional<AskIntent> askIntentFromRawValue(std::string_view raw) { return records::lookUp(kAskIntentWords, raw); }

std::string_view rawValue(AnswerTier tier) { return records::wordOf(kAnswerTierWords, tier); }

const std::vector<AnswerTier>& allAnswerTiers() {
    static const std::vector<AnswerTier> cases = records::casesOf(kAnswerTierWords);
    return cases;
}

std::optional<AnswerTier> answerTierFromRawValue(std::string_view raw) {
    return records::lookUp(kAnswerTierWords, raw);
}

platform::Json toJson(AskIntent intent) { return platform::Json(std::string(rawValue(intent))); }

AskIntent askIntentFromJson(const platform::Json& json) {
    return records::wordFromJson(kAskIntentWords, json, "", records::unknownQuoted("intent"));
}

platform::Json toJson(AnswerTier tier) { return platform::Json(std::string(rawValue(tier))); }

AnswerTier answerTierFromJson(const platform::Json& json) {
    return records::wordFromJson(kAnswerTierWords, json, "", records::unknownQuoted("answer tier"));
}

} // namespace ostrel
