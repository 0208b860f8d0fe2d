/*
 * Converts the land input and its nested parts to JSON and back, and derives the canonical hash
 * from the JSON form. The two directions mirror each other: toJson builds the nested meeting,
 * follow-ups, stubs and chunk, and the matching readers take them apart under the same snake_case
 * keys. A key changed on one side must change on the other, or stored input no longer reads back.
 * Readers demand every field except a follow-up's `due` and the input's `chunk`, and each does its
 * reading inside `guarded`.
 */
#include "OstrelMemoryKit/Land/LandInput.h"

#include <utility>

#include "OstrelPlatform/JsonRecords.h"

namespace ostrel {

namespace json = platform::json;
using platform::Json;
using platform::records::arrayOf;
using platform::records::guarded;
using platform::records::requiredArray;
using platform::records::strings;

Json toJson(const LandInputMeeting& meeting) {
    return Json{
        {"title", meeting.title},
        {"date", meeting.date},
        {"participants", strings(meeting.participants)},
        {"remote_label_count", meeting.remoteLabelCount},
        {"turns", arrayOf(meeting.turns)},
    };
}

// The turns are read one by one through TranscriptDocument::Turn::fromJson, so their format
// belongs to that type and not to this reader.
LandInputMeeting landInputMeetingFromJson(const Json& value) {
    return guarded([&] {
        return LandInputMeeting{
            .title = json::requiredString(value, "title"),
            .date = json::requiredString(value, "date"),
            .participants = json::requiredStringArray(value, "participants"),
            .remoteLabelCount = json::requiredInt(value, "remote_label_count"),
            .turns = requiredArray<TranscriptDocument::Turn>(value, "turns", TranscriptDocument::Turn::fromJson),
        };
    });
}

Json toJson(const LandOpenFollowUp& followUp) {
    Json out{
        {"id", followUp.id},
        {"direction", followUp.direction},
        {"who", followUp.who},
        {"what", followUp.what},
    };
    // Kept out of the literal above because it may have no value; the reader takes it back with
    // optionalString, not requiredString.
    json::putOptional(out, "due", followUp.due);
    return out;
}

LandOpenFollowUp landOpenFollowUpFromJson(const Json& value) {
    return guarded([&] {
        return LandOpenFollowUp{
            .id = json::requiredString(value, "id"),
            .direction = json::requiredString(value, "direction"),
            .who = json::requiredString(value, "who"),
            .what = json::requiredString(value, "what"),
            .due = json::optionalString(value, "due"),
        };
    });
}

Json toJson(const LandAttendeeStub& stub) { return Json{{"key", stub.key}, {"one_line", stub.oneLine}}; }

LandAttendeeStub landAttendeeStubFromJson(const Json& value) {
    return guarded([&] {
        return LandAttendeeStub{
            .key = json::requiredString(value, "key"),
            .oneLine = json::requiredString(value, "one_line"),
        };
    });
}

Json toJson(const LandChunk& chunk) { return Json{{"i", chunk.i}, {"n", chunk.n}}; }

LandChunk landChunkFromJson(const Json& value) {
    return guarded([&] { return LandChunk{.i = json::requiredInt(value, "i"), .n = json::requiredInt(value, "n")}; });
}

Json toJson(const LandInput& input) {
    Json out{
        {"version", input.version},
        {"hash", input.hash},
        {"meeting", toJson(input.meeting)},
        {"user_name", input.userName},
        {"open_follow_ups", arrayOf(input.openFollowUps)},
        {"attendee_stubs", arrayOf(input.attendeeStubs)},
        {"corrections", strings(input.corrections)},
    };
    // The key is written only when a chunk is set, so input for a whole meeting has no "chunk"
    // member. As canonical hashes this JSON, adding an empty member here would change the hash of
    // such input.
    if (input.chunk) out["chunk"] = toJson(*input.chunk);
    return out;
}

// The meeting, follow-ups, stubs and chunk go through their own readers, which are guarded as
// well, so the calls nest.
LandInput landInputFromJson(const Json& value) {
    return guarded([&] {
        std::optional<LandChunk> chunk;
        // Looked up before the literal is built, since a missing member is valid here and leaves
        // `chunk` unset, while requiredMember is used for the meeting.
        if (const Json* found = json::member(value, "chunk")) chunk = landChunkFromJson(*found);
        return LandInput{
            .version = json::requiredInt(value, "version"),
            .hash = json::requiredString(value, "hash"),
            .meeting = landInputMeetingFromJson(json::requiredMember(value, "meeting")),
            .userName = json::requiredString(value, "user_name"),
            .openFollowUps = requiredArray<LandOpenFollowUp>(value, "open_follow_ups", landOpenFollowUpFromJson),
            .attendeeStubs = requiredArray<LandAttendeeStub>(value, "attendee_stubs", landAttendeeStubFromJson),
            .corrections = json::requiredStringArray(value, "corrections"),
            .chunk = chunk,
        };
    });
}

// Hashes exactly what toJson writes, so renaming a key, adding a field or changing a value alters
// the hashed content. The `hash` field goes in with the value it has at the time of the call.
CanonicalInput::Hashed LandInput::canonical() const { return CanonicalInput::hash(toJson(*this)); }

} // namespace ostrel
