// The store's records: notes state and JSON forms.
#include "OstrelCore/Records.h"

#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace json = platform::json;
using platform::Json;
using platform::JsonDecodingError;

namespace {

using platform::json::putOptional;

} // namespace

// Gives each notes state its stored name, works out a meeting's state from its notes, and converts
// the store's records and statistics to and from JSON. rawValue is the one source of the state
// names: the lookup by name and both JSON conversions of a state go through it. The record
// conversions come in pairs, where toJson writes the keys that fromJson reads back, so the two
// must change together.
std::string_view rawValue(MeetingNotesState state) {
    switch (state) {
        case MeetingNotesState::missing: return "missing";
        case MeetingNotesState::rawTranscriptFallback: return "raw_transcript_fallback";
        case MeetingNotesState::structuredNotes: return "structured_notes";
    }
    // Reached only if state holds a number outside the three enumerators. With no default case
    // above, compilers can warn when a new enumerator is left out.
    return "missing";
}

// Compares against rawValue's own output, so the match is exact and case-sensitive: "missing" is
// found, "Missing" gives nullopt. A new state must also be added to this list, or its name will be
// written but not read back.
std::optional<MeetingNotesState> meetingNotesStateFromRawValue(std::string_view raw) {
    for (MeetingNotesState state :
         {MeetingNotesState::missing, MeetingNotesState::rawTranscriptFallback, MeetingNotesState::structuredNotes}) {
        if (rawValue(state) == raw) return state;
    }
    return std::nullopt;
}

Json toJson(MeetingNotesState state) { return Json(std::string(rawValue(state))); }

// An unknown name throws instead of falling back to missing, so an unfamiliar state is not
// mistaken for absent notes.
MeetingNotesState meetingNotesStateFromJson(const Json& value) {
    std::string raw = json::asString(value);
    if (auto state = meetingNotesStateFromRawValue(raw)) return *state;
    throw JsonDecodingError(JsonDecodingError::Kind::dataCorrupted, "",
                            "cannot initialize MeetingNotesState from invalid value " + raw);
}

// Derives the state from formattedNotes on every call, so it follows any edit to the notes.
// MeetingListRows::notesStateOf applies the same rule to raw database bytes; change both together,
// or a list and its record could disagree.
MeetingNotesState MeetingRecord::notesState() const {
    // The view points into formattedNotes and is used only within this call. Notes of nothing but
    // white space, such as " \n", count as missing.
    std::string_view trimmed = platform::text::trimWhitespaceAndNewlines(formattedNotes);
    if (trimmed.empty()) return MeetingNotesState::missing;
    // The marker may stand anywhere in the text and in any letter case. "Intro\n## Raw Transcript"
    // matches, and so does "### Raw Transcript", since the marker is found from its second "#" on.
    if (platform::text::lowercased(trimmed).find("## raw transcript") != std::string::npos) {
        return MeetingNotesState::rawTranscriptFallback;
    }
    return MeetingNotesState::structuredNotes;
}

// The notes state is not written, because it can be derived again from formattedNotes. The four
// fields that may be absent go through putOptional.
Json MeetingRecord::toJson() const {
    Json object = Json::object();
    object["id"] = id;
    object["title"] = title;
    object["startTime"] = startTime;
    object["durationSeconds"] = durationSeconds;
    object["rawTranscript"] = rawTranscript;
    object["formattedNotes"] = formattedNotes;
    object["wordCount"] = wordCount;
    putOptional(object, "folderID", folderID);
    putOptional(object, "calendarEventID", calendarEventID);
    putOptional(object, "micAudioPath", micAudioPath);
    putOptional(object, "systemAudioPath", systemAudioPath);
    return object;
}

// Builds a local record, so an exception part way leaves the caller with no half-filled one.
// startTime is taken as text and its format is not checked here, unlike the date in
// KeyPressSummary.
MeetingRecord MeetingRecord::fromJson(const Json& value) {
    const Json& object = json::requireObject(value, "MeetingRecord");
    MeetingRecord record;
    record.id = json::requiredInt(object, "id");
    record.title = json::requiredString(object, "title");
    record.startTime = json::requiredString(object, "startTime");
    record.durationSeconds = json::requiredDouble(object, "durationSeconds");
    record.rawTranscript = json::requiredString(object, "rawTranscript");
    record.formattedNotes = json::requiredString(object, "formattedNotes");
    record.wordCount = json::requiredInt(object, "wordCount");
    // Optional values keep "no folder" apart from a folder whose id is 0, and an absent path apart
    // from an empty one.
    record.folderID = json::optionalInt(object, "folderID");
    record.calendarEventID = json::optionalString(object, "calendarEventID");
    record.micAudioPath = json::optionalString(object, "micAudioPath");
    record.systemAudioPath = json::optionalString(object, "systemAudioPath");
    return record;
}

// No field here is optional, so an empty rawText or appContext is still written, as an empty
// string.
Json DictationRecord::toJson() const {
    Json object = Json::object();
    object["id"] = id;
    object["timestamp"] = timestamp;
    object["durationSeconds"] = durationSeconds;
    object["rawText"] = rawText;
    object["appContext"] = appContext;
    object["wordCount"] = wordCount;
    return object;
}

// Requires each key that toJson writes. The timestamp stays text and is not parsed as a date.
DictationRecord DictationRecord::fromJson(const Json& value) {
    const Json& object = json::requireObject(value, "DictationRecord");
    DictationRecord record;
    record.id = json::requiredInt(object, "id");
    record.timestamp = json::requiredString(object, "timestamp");
    record.durationSeconds = json::requiredDouble(object, "durationSeconds");
    record.rawText = json::requiredString(object, "rawText");
    record.appContext = json::requiredString(object, "appContext");
    record.wordCount = json::requiredInt(object, "wordCount");
    return record;
}

Json MeetingFolder::toJson() const {
    Json object = Json::object();
    object["id"] = id;
    object["name"] = name;
    object["createdAt"] = createdAt;
    return object;
}

// createdAt is carried over as text, so a folder's date keeps the exact spelling it was stored
// with.
MeetingFolder MeetingFolder::fromJson(const Json& value) {
    const Json& object = json::requireObject(value, "MeetingFolder");
    MeetingFolder folder;
    folder.id = json::requiredInt(object, "id");
    folder.name = json::requiredString(object, "name");
    folder.createdAt = json::requiredString(object, "createdAt");
    return folder;
}

// The averages are written as they stand, not worked out from the totals, so whoever fills the
// structure must keep them in step.
Json DictationStats::toJson() const {
    Json object = Json::object();
    object["totalWords"] = totalWords;
    object["totalSessions"] = totalSessions;
    object["averageWordsPerSession"] = averageWordsPerSession;
    object["averageWPM"] = averageWPM;
    object["currentStreakDays"] = currentStreakDays;
    object["longestStreakDays"] = longestStreakDays;
    return object;
}

// Totals and streaks are read as integers, the two averages as doubles. Nothing checks that the
// averages agree with the totals.
DictationStats DictationStats::fromJson(const Json& value) {
    const Json& object = json::requireObject(value, "DictationStats");
    DictationStats stats;
    stats.totalWords = json::requiredInt(object, "totalWords");
    stats.totalSessions = json::requiredInt(object, "totalSessions");
    stats.averageWordsPerSession = json::requiredDouble(object, "averageWordsPerSession");
    stats.averageWPM = json::requiredDouble(object, "averageWPM");
    stats.currentStreakDays = json::requiredInt(object, "currentStreakDays");
    stats.longestStreakDays = json::requiredInt(object, "longestStreakDays");
    return stats;
}

Json MeetingStats::toJson() const {
    Json object = Json::object();
    object["totalWords"] = totalWords;
    object["totalMeetings"] = totalMeetings;
    object["averageWPM"] = averageWPM;
    return object;
}

// As with DictationStats, averageWPM is taken from the JSON as given; it could not be recomputed
// here, since no duration is stored beside it.
MeetingStats MeetingStats::fromJson(const Json& value) {
    const Json& object = json::requireObject(value, "MeetingStats");
    MeetingStats stats;
    stats.totalWords = json::requiredInt(object, "totalWords");
    stats.totalMeetings = json::requiredInt(object, "totalMeetings");
    stats.averageWPM = json::requiredDouble(object, "averageWPM");
    return stats;
}

} // namespace ostrel
