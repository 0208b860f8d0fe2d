// The bundle of meeting material the host sends to an answer model: a
// version, the SHA-256 of its canonical JSON, and the meetings with their
// chosen turns, notes and action items.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "OstrelPlatform/JsonFwd.h"

namespace ostrel {

struct AnswerContextPack {
    static constexpr int64_t currentVersion = 1;

    struct Turn {
        std::string speaker;
        std::string text;
        bool operator==(const Turn&) const = default;
    };

    struct Meeting {
        std::string id; // as the caller scoped it (the transcript's path)
        std::string title;
        std::string date;
        std::vector<std::string> participants;
        std::vector<Turn> turns;                             // transcript order
        std::optional<std::string> notes;                    // only when there are some
        std::optional<std::vector<std::string>> actionItems; // only when there is at least one
        bool operator==(const Meeting&) const = default;
    };

    int64_t version = currentVersion;
    std::string hash; // 64 lower-case hex digits, no prefix
    std::vector<Meeting> meetings;

    AnswerContextPack() : AnswerContextPack({}, currentVersion) {}
    // Sets hash from the content.
    AnswerContextPack(std::vector<Meeting> meetings, int64_t version);

    bool operator==(const AnswerContextPack&) const = default;

    // Compact JSON of {"meetings", "version"} with sorted keys and unescaped
    // slashes; the empty text when it cannot be encoded.
    static std::string canonicalJSON(int64_t version, const std::vector<Meeting>& meetings);
    static std::string computeHash(int64_t version, const std::vector<Meeting>& meetings);

    // The token estimate of the canonical JSON (the hash does not count).
    int64_t estimatedTokens() const;
    bool hashMatchesContent() const;

    // "version", "hash", "meetings"; absent notes and action items left out.
    platform::Json toJson() const;
    // Takes the hash as stored. Throws platform::JsonDecodingError.
    static AnswerContextPack fromJson(const platform::Json& json);
};

platform::Json toJson(const AnswerContextPack::Meeting& meeting);
platform::Json toJson(const AnswerContextPack::Turn& turn);
AnswerContextPack::Meeting contextPackMeetingFromJson(const platform::Json& json);
AnswerContextPack::Turn contextPackTurnFromJson(const platform::Json& json);

} // namespace ostrel
