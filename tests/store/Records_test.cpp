// Tests of the store's records: the notes state and the JSON forms.
#include "OstrelCore/Records.h"

#include "OstrelPlatform/Json.h"

#include <gtest/gtest.h>

namespace {

using ostrel::DictationRecord;
using ostrel::MeetingFolder;
using ostrel::MeetingNotesState;
using ostrel::MeetingRecord;
using ostrel::platform::Json;
using ostrel::platform::JsonDecodingError;

// Fixes every field except the notes and leaves the four trailing optionals absent, so the JSON
// test below can also use it as the smallest record.
MeetingRecord meetingWithNotes(std::string notes) {
    return MeetingRecord{7, "T",          "2026-01-01T10:00:00Z", 60,           "raw",       std::move(notes),
                         1, std::nullopt, std::nullopt,           std::nullopt, std::nullopt};
}

TEST(MeetingRecordTest, NotesState) {
    struct Case {
        const char* notes;
        MeetingNotesState state;
    };
    // Notes that are empty after trimming count as missing, and the trimming covers Unicode spaces
    // as well as ASCII ones. The raw transcript heading is found in any letter case and also after
    // other sections, but it needs two hash signs and the space after them; otherwise the notes
    // count as structured.
    const Case cases[] = {
        {"", MeetingNotesState::missing},
        {" \t\n\r\n  ", MeetingNotesState::missing},
        {"\xE2\x80\xA8\xC2\xA0", MeetingNotesState::missing}, // line separator, no-break space
        {"## Raw Transcript\nhello", MeetingNotesState::rawTranscriptFallback},
        {"## Summary\nok\n\n## RAW TRANSCRIPT", MeetingNotesState::rawTranscriptFallback},
        {"  ## raw transcript  ", MeetingNotesState::rawTranscriptFallback},
        {"##Raw Transcript", MeetingNotesState::structuredNotes},
        {"# Raw Transcript", MeetingNotesState::structuredNotes},
        {"## Summary", MeetingNotesState::structuredNotes},
    };
    for (const Case& c : cases) EXPECT_EQ(meetingWithNotes(c.notes).notesState(), c.state) << c.notes;
}

// The raw values are a stored form and match by exact case. An unknown string gives no value from
// the plain lookup, but the JSON reader throws for it, as it does for a value that is not a
// string.
TEST(MeetingRecordTest, NotesStateRawValues) {
    EXPECT_EQ(ostrel::rawValue(MeetingNotesState::missing), "missing");
    EXPECT_EQ(ostrel::rawValue(MeetingNotesState::rawTranscriptFallback), "raw_transcript_fallback");
    EXPECT_EQ(ostrel::rawValue(MeetingNotesState::structuredNotes), "structured_notes");
    EXPECT_EQ(ostrel::meetingNotesStateFromRawValue("structured_notes"), MeetingNotesState::structuredNotes);
    EXPECT_EQ(ostrel::meetingNotesStateFromRawValue("Missing"), std::nullopt);
    EXPECT_EQ(ostrel::meetingNotesStateFromRawValue("RAW_TRANSCRIPT_FALLBACK"), std::nullopt);
    EXPECT_EQ(ostrel::toJson(MeetingNotesState::rawTranscriptFallback), Json("raw_transcript_fallback"));
    EXPECT_EQ(ostrel::meetingNotesStateFromJson(Json("missing")), MeetingNotesState::missing);
    EXPECT_THROW(ostrel::meetingNotesStateFromJson(Json("other")), JsonDecodingError);
    EXPECT_THROW(ostrel::meetingNotesStateFromJson(Json(1)), JsonDecodingError);
}

TEST(MeetingRecordTest, JsonLeavesAbsentOptionalsOutAndReadsNullAsAbsent) {
    MeetingRecord bare = meetingWithNotes("## Summary");
    Json encoded = bare.toJson();
    // The first four are optionals without a value. The notes state is worked out from the notes,
    // so it is not written as a key of its own.
    for (const char* key : {"folderID", "calendarEventID", "micAudioPath", "systemAudioPath", "notesState"}) {
        EXPECT_FALSE(encoded.contains(key)) << key;
    }
    // The record has eleven fields, and the four absent optionals leave seven keys.
    EXPECT_EQ(encoded.size(), 7u);
    EXPECT_EQ(MeetingRecord::fromJson(encoded), bare);

    // Folder 0 is a real value here: it must be written and read back, not taken for an absent
    // folder.
    MeetingRecord full{1, "A", "s", 1.5, "r", "n", 2, 0, std::string("ev"), std::string("m"), std::string("s")};
    EXPECT_EQ(MeetingRecord::fromJson(full.toJson()), full);
    EXPECT_EQ(full.toJson()["folderID"], Json(0));

    Json withNull = encoded;
    // A null reads as absent for an optional field, and a key the record does not know is ignored.
    withNull["folderID"] = nullptr;
    withNull["unknown"] = "ignored";
    EXPECT_EQ(MeetingRecord::fromJson(withNull).folderID, std::nullopt);

    // Each faulty object starts from a fresh copy of the valid one, so the throw can come only
    // from the single change made to it.
    Json withoutCount = encoded;
    withoutCount.erase("wordCount");
    EXPECT_THROW(MeetingRecord::fromJson(withoutCount), JsonDecodingError);
    Json wrongKind = encoded;
    // Being optional does not excuse a wrong type: the string "3" is neither converted to a number
    // nor treated as absent.
    wrongKind["folderID"] = "3";
    EXPECT_THROW(MeetingRecord::fromJson(wrongKind), JsonDecodingError);
}

// Every record type here must come back equal after encoding and decoding. Removing one required
// key must throw, so that incomplete data is not filled in with a default.
TEST(RecordsJsonTest, OtherRecordsRoundTripAndRequireTheirKeys) {
    DictationRecord dictation{3, "2026-01-01T10:00:00Z", 2.5, "hi", "Mail", 1};
    EXPECT_EQ(DictationRecord::fromJson(dictation.toJson()), dictation);
    Json noText = dictation.toJson();
    noText.erase("rawText");
    EXPECT_THROW(DictationRecord::fromJson(noText), JsonDecodingError);

    // The time text has a space where the other records have a T, and it must come back unchanged.
    MeetingFolder folder{4, "Work", "2026-01-01 10:00:00"};
    EXPECT_EQ(MeetingFolder::fromJson(folder.toJson()), folder);

    ostrel::DictationStats dictationStats{10, 2, 5, 30, 1, 4};
    EXPECT_EQ(ostrel::DictationStats::fromJson(dictationStats.toJson()), dictationStats);
    ostrel::MeetingStats meetingStats{100, 3, 12.5};
    EXPECT_EQ(ostrel::MeetingStats::fromJson(meetingStats.toJson()), meetingStats);
    Json noMeetings = meetingStats.toJson();
    noMeetings.erase("totalMeetings");
    EXPECT_THROW(ostrel::MeetingStats::fromJson(noMeetings), JsonDecodingError);
}

} // namespace
