// One promise, request or action item found in a transcript, with who owes
// the work relative to the user.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/JsonFwd.h"

namespace ostrel {

struct Commitment {
    // Declaration order is also the sort order of CommitmentExtractor::select.
    enum class Direction {
        userOwes,   // the user owes the work
        owedToUser, // someone owes the user
        other,      // someone else owes it, or no owner was found
    };

    Direction direction = Direction::other;
    std::optional<std::string> owner;    // display name; absent when none was found
    std::string text;                    // white space collapsed to single blanks
    std::optional<std::string> deadline; // the first deadline phrase, as written
    double confidence = 0;               // 0.95 action item, 0.85 first person, 0.7 request
    std::string meetingID;
    std::string meetingTitle;
    std::string meetingDate;

    bool operator==(const Commitment&) const = default;
};

std::string_view rawValue(Commitment::Direction direction);
std::optional<Commitment::Direction> commitmentDirectionFromRawValue(std::string_view raw);
const std::vector<Commitment::Direction>& allCommitmentDirections();

// The bare raw value. Decoding throws platform::JsonDecodingError.
platform::Json toJson(Commitment::Direction direction);
Commitment::Direction commitmentDirectionFromJson(const platform::Json& json);

} // namespace ostrel
