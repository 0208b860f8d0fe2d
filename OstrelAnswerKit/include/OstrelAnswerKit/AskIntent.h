// What a question asks for (seven intents) and the budget tier of its answer.
// Both are stored and exchanged by raw value.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "OstrelPlatform/JsonFwd.h"

namespace ostrel {

enum class AskIntent { plan, myCommitments, owedToMe, decisions, catchUp, freeform, openEnded };

enum class AnswerTier { standard, deep };

std::string_view rawValue(AskIntent intent);
// Exact, case-sensitive; nothing for any other text.
std::optional<AskIntent> askIntentFromRawValue(std::string_view raw);
const std::vector<AskIntent>& allAskIntents();

std::string_view rawValue(AnswerTier tier);
std::optional<AnswerTier> answerTierFromRawValue(std::string_view raw);
const std::vector<AnswerTier>& allAnswerTiers();

// A single string. Decoding throws platform::JsonDecodingError (dataCorrupted
// for an unknown text, typeMismatch for a non-string).
platform::Json toJson(AskIntent intent);
AskIntent askIntentFromJson(const platform::Json& json);
platform::Json toJson(AnswerTier tier);
AnswerTier answerTierFromJson(const platform::Json& json);

} // namespace ostrel
