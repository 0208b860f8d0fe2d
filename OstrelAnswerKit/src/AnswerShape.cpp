// Raw values and JSON form of the answer shapes.
#include "OstrelAnswerKit/AnswerShape.h"

#include "OstrelPlatform/Json.h"

namespace ostrel {

std::string_view rawValue(AnswerShape shape) {
    switch (shape) {
    case AnswerShape::prose: return "prose";
    case AnswerShape::timeline: return "timeline";
    case AnswerShape::commitments: return "commitments";
    }
    return "prose";
}

std::optional<AnswerShape> answerShapeFromRawValue(std::string_view raw) {
    for (AnswerShape shape : allAnswerShapes()) {
        if (rawValue(shape) == raw) return shape;
    }
    return std::nullopt;
}

const std::vector<AnswerShape>& allAnswerShapes() {
    static const std::vector<AnswerShape> cases{AnswerShape::prose, AnswerShape::timeline,
                                                AnswerShape::commitments};
    return cases;
}

platform::Json toJson(AnswerShape shape) { return platform::Json(std::string(rawValue(shape))); }

AnswerShape answerShapeFromJson(const platform::Json& json) {
    std::string raw = platform::json::asString(json);
    if (auto shape = answerShapeFromRawValue(raw)) return *shape;
    throw platform::JsonDecodingError(platform::JsonDecodingError::Kind::dataCorrupted, "",
                                      "unknown answer shape \"" + raw + "\"");
}

} // namespace ostrel
