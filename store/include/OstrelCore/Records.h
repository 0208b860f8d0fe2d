// The plain values the store hands out: one meeting, dictation or folder row,
// the two statistics summaries, and the state of a meeting's notes, each with
// its JSON form (absent optionals left out, null read as absent).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "OstrelPlatform/JsonFwd.h"

namespace ostrel {

enum class MeetingNotesState { missing, rawTranscriptFallback, structuredNotes };

// "missing", "raw_transcript_fallback", "structured_notes".
std::string_view rawValue(MeetingNotesState state);
// Exact, case-sensitive match of a raw value; nullopt for any other text.
std::optional<MeetingNotesState> meetingNotesStateFromRawValue(std::string_view raw);
platform::Json toJson(MeetingNotesState state);
// Throws platform::JsonDecodingError for anything but one of the raw value texts.
MeetingNotesState meetingNotesStateFromJson(const platform::Json& value);

struct MeetingRecord {
    int64_t id = 0;
    std::string title;
    std::string startTime;
    double durationSeconds = 0;
    std::string rawTranscript;
    std::string formattedNotes;
    int64_t wordCount = 0;
    std::optional<int64_t> folderID;
    std::optional<std::string> calendarEventID;
    std::optional<std::string> micAudioPath;
    std::optional<std::string> systemAudioPath;

    // Derived from formattedNotes on every call; never stored or encoded.
    MeetingNotesState notesState() const;

    platform::Json toJson() const;
    // Throws platform::JsonDecodingError when a required key is missing or a
    // value has the wrong kind; unknown keys are ignored.
    static MeetingRecord fromJson(const platform::Json& value);

    bool operator==(const MeetingRecord&) const = default;
};

struct DictationRecord {
    int64_t id = 0;
    std::string timestamp;
    double durationSeconds = 0;
    std::string rawText;
    std::string appContext;
    int64_t wordCount = 0;

    platform::Json toJson() const;
    static DictationRecord fromJson(const platform::Json& value);

    bool operator==(const DictationRecord&) const = default;
};

struct MeetingFolder {
    int64_t id = 0;
    std::string name;
    std::string createdAt;

    platform::Json toJson() const;
    static MeetingFolder fromJson(const platform::Json& value);

    bool operator==(const MeetingFolder&) const = default;
};

struct DictationStats {
    int64_t totalWords = 0;
    int64_t totalSessions = 0;
    double averageWordsPerSession = 0;
    double averageWPM = 0;
    int64_t currentStreakDays = 0;
    int64_t longestStreakDays = 0;

    platform::Json toJson() const;
    static DictationStats fromJson(const platform::Json& value);

    bool operator==(const DictationStats&) const = default;
};

struct MeetingStats {
    int64_t totalWords = 0;
    int64_t totalMeetings = 0;
    double averageWPM = 0;

    platform::Json toJson() const;
    static MeetingStats fromJson(const platform::Json& value);

    bool operator==(const MeetingStats&) const = default;
};

} // namespace ostrel
