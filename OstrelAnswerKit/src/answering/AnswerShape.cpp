// Raw values and JSON form of the answer shapes.
#include "OstrelAnswerKit/AnswerShape.h"

#include "OstrelPlatform/JsonRecords.h"

namespace ostrel {

namespace records = platform::records;

namespace {

// A single table pairs each shape with its word, and both directions of conversion, the case list
// and the JSON reader draw on it. Adding a shape means adding a row and raising the row count in
// the type.
constexpr records::WordTable<AnswerShape, 3> kAnswerShapeWords{{
    {AnswerShape::prose, "prose"},
    {AnswerShape::timeline, "timeline"},
    {AnswerShape::commitments, "commitments"},
}};

} // namespace

std::string_view rawValue(AnswerShape shape) { return records::wordOf(kAnswerShapeWords, shape); }

std::optional<AnswerShape> answerShapeFromRawValue(std::string_view raw) {
    return records::lookUp(kAnswerShapeWords, raw);
}

// Built from the table once and kept, so the returned reference stays valid.
const std::vector<AnswerShape>& allAnswerShapes() {
    static const std::vector<AnswerShape> cases = records::casesOf(kAnswerShapeWords);
    return cases;
}

platform::Json toJson(AnswerShape shape) { return platform::Json(std::string(rawValue(shape))); }

AnswerShape answerShapeFromJson(const platform::Json& json) {
    return records::wordFromJson(kAnswerShapeWords, json, "", records::unknownQuoted("answer shape"));
}

} // namespace ostrel
