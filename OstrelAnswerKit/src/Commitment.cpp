// Raw values and JSON form of commitment directions.
#include "OstrelAnswerKit/Commitment.h"

#include "OstrelPlatform/Json.h"
#include "RawValues.h"

namespace ostrel {

// Commitment directions travel as fixed words, written by rawValue and read by searching
// allCommitmentDirections() for the case with the same word. A value outside the enumeration is
// written as "other".
std::string_view rawValue(Commitment::Direction direction) {
    switch (direction) {
        case Commitment::Direction::userOwes: return "userOwes";
        case Commitment::Direction::owedToUser: return "owedToUser";
        case Commitment::Direction::other: return "other";
    }
    return "other";
}

const std::vector<Commitment::Direction>& allCommitmentDirections() {
    static const std::vector<Commitment::Direction> cases{
        Commitment::Direction::userOwes, Commitment::Direction::owedToUser, Commitment::Direction::other};
    return cases;
}

std::optional<Commitment::Direction> commitmentDirectionFromRawValue(std::string_view raw) {
    return answerkit::fromRaw(allCommitmentDirections(), raw);
}

platform::Json toJson(Commitment::Direction direction) { return platform::Json(std::string(rawValue(direction))); }

// An unknown word is not read as Direction::other: "other" has to be spelled out in the JSON, and
// everything else unmatched throws with the word quoted in the message.
Commitment::Direction commitmentDirectionFromJson(const platform::Json& json) {
    std::string raw = platform::json::asString(json);
    if (auto direction = commitmentDirectionFromRawValue(raw)) return *direction;
    answerkit::unknownValue("commitment direction", raw);
}

} // namespace ostrel
