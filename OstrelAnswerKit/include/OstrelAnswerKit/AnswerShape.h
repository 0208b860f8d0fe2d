// The three forms an answer can take: flowing prose, a dated timeline, or a
// list of commitments with their owners. Stored and exchanged by raw value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/JsonFwd.h"

namespace ostrel {

enum class AnswerShape { prose, timeline, commitments };

std::string_view rawValue(AnswerShape shape);
// Exact, case-sensitive; nothing for any other text.
std::optional<AnswerShape> answerShapeFromRawValue(std::string_view raw);
// Every case, in declaration order.
const std::vector<AnswerShape>& allAnswerShapes();

// The bare raw-value string.
platform::Json toJson(AnswerShape shape);
// Throws platform::JsonDecodingError for a non-string or an unknown value.
AnswerShape answerShapeFromJson(const platform::Json& json);

} // namespace ostrel
