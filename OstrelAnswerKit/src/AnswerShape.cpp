// Raw values and JSON form of the answer shapes.
#include "OstrelAnswerKit/AnswerShape.h"

#include "OstrelPlatform/Json.h"
#include "RawValues.h"

namespace ostrel {

// Shapes turn into fixed words for JSON and back again, the way back being a search through
// allAnswerShapes() that compares each case's rawValue. A shape missing from that list could be
// written but not read. A value outside the enumeration is written as "prose", whereas an unknown
// word on reading throws.
std::string_view rawValue(AnswerShape shape) {
    switch (shape) {
        case AnswerShape::prose: return "prose";
        case AnswerShape::timeline: return "timeline";
        case AnswerShape::commitments: return "commitments";
    }
    return "prose";
}

std::optional<AnswerShape> answerShapeFromRawValue(std::string_view raw) {
    return answerkit::fromRaw(allAnswerShapes(), raw);
}

const std::vector<AnswerShape>& allAnswerShapes() {
    static const std::vector<AnswerShape> cases{AnswerShape::prose, AnswerShape::timeline, AnswerShape::commitments};
    return cases;
}

platform::Json toJson(AnswerShape shape) { return platform::Json(std::string(rawValue(shape))); }

AnswerShape answerShapeFromJson(const platform::Json& json) {
    std::string raw = platform::json::asString(json);
    if (auto shape = answerShapeFromRawValue(raw)) return *shape;
    // unknownValue throws and is marked noreturn, which is why no return follows.
    answerkit::unknownValue("answer shape", raw);
}

} // namespace ostrel
