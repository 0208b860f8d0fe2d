// Raw values and JSON form of commitment directions.
#include "OstrelAnswerKit/Commitment.h"

#include "OstrelPlatform/Json.h"

namespace ostrel {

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
    for (Commitment::Direction direction : allCommitmentDirections()) {
        if (rawValue(direction) == raw) return direction;
    }
    return std::nullopt;
}

platform::Json toJson(Commitment::Direction direction) { return platform::Json(std::string(rawValue(direction))); }

Commitment::Direction commitmentDirectionFromJson(const platform::Json& json) {
    std::string raw = platform::json::asString(json);
    if (auto direction = commitmentDirectionFromRawValue(raw)) return *direction;
    throw platform::JsonDecodingError(platform::JsonDecodingError::Kind::dataCorrupted, "",
                                      "unknown commitment direction \"" + raw + "\"");
}

} // namespace ostrel
