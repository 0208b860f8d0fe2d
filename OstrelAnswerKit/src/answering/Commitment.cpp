// Raw values and JSON form of commitment directions.
#include "OstrelAnswerKit/Commitment.h"

#include "OstrelPlatform/JsonRecords.h"

namespace ostrel {

namespace records = platform::records;

namespace {

// Converts commitment directions to and from their raw words and JSON. The single table serves
// rawValue, the list of cases, the lookup and both JSON functions, so a word is spelled in one
// place.
constexpr records::WordTable<Commitment::Direction, 3> kCommitmentDirectionWords{{
    {Commitment::Direction::userOwes, "userOwes"},
    {Commitment::Direction::owedToUser, "owedToUser"},
    {Commitment::Direction::other, "other"},
}};

} // namespace

std::string_view rawValue(Commitment::Direction direction) {
    return records::wordOf(kCommitmentDirectionWords, direction);
}

const std::vector<Commitment::Direction>& allCommitmentDirections() {
    // Filled once, on the first call; later calls return the same list, so the reference can be
    // kept.
    static const std::vector<Commitment::Direction> cases = records::casesOf(kCommitmentDirectionWords);
    return cases;
}

std::optional<Commitment::Direction> commitmentDirectionFromRawValue(std::string_view raw) {
    return records::lookUp(kCommitmentDirectionWords, raw);
}

platform::Json toJson(Commitment::Direction direction) { return platform::Json(std::string(rawValue(direction))); }

Commitment::Direction commitmentDirectionFromJson(const platform::Json& json) {
    return records::wordFromJson(kCommitmentDirectionWords, json, "", records::unknownQuoted("commitment direction"));
}

} // namespace ostrel
