// The list rows read without transcripts agree with the full records they
// stand for: the same meetings in the same order, and the notes state the
// record would give for notes that trimming, case mapping or repair make tricky.
#include "OstrelCore/MeetingListRows.h"

#include <gtest/gtest.h>

#include "OstrelPlatform/Time.h"
#include "TestSupport.h"
#include "tests/store/StoreTestSupport.h"

namespace {

using ostrel::DictationStore;
using ostrel::MeetingListRow;
using ostrel::MeetingListRows;
using ostrel::MeetingRecord;
using ostrel::testing::TempDir;

MeetingListRow rowOf(const MeetingRecord& record) {
    return MeetingListRow{record.id,        record.title,    record.startTime,   record.durationSeconds,
                          record.wordCount, record.folderID, record.notesState()};
}

const char* const trickyNotes[] = {
    "",
    " \t\n\r\n  ",
    "\xE2\x80\xA8\xC2\xA0\xE3\x80\x80", // line separator, no-break and ideographic spaces
    "## Raw Transcript\nhello",
    "## Summary\nok\n\n## RAW TRANSCRIPT",
    "  ## raW tRanscript  ",
    "## \xE2\x84\xAA raw transcript", // a Kelvin sign
    "## raw transcr\xC4\xB0pt",       // a dotted capital I
    "## raw transcr\xC4\xB1pt",       // a dotless small i
    "## R\xC3\x81W TRANSCRIPT",
    "##Raw Transcript",
    "## Summary \xFF\xFE broken bytes",
    "\xFF",
    "\xC2\xA0## raw transcript\xC2\xA0",
    "\xFF## raw transcript",         // a broken byte just before the marker
    "\xC3## Raw Transcript\xE2\x80", // a lead byte without its tail, a cut sequence
    " \xFF\n",                       // white space around a broken byte
    "\xE2\x80",
};

TEST(MeetingListRows, AgreeWithTheFullRecords) {
    TempDir dir;
    DictationStore store(dir / "ostrel.db");
    store.migrateIfNeeded();
    const int64_t folder = store.createFolder("Clients");
    int64_t id = 0;
    for (const char* notes : trickyNotes) {
        store.insertMeeting(std::string("Meeting ") + notes, std::nullopt, ostrel::testing::at("2026-03-01T10:00:00Z"),
                            ostrel::testing::at("2026-03-01T10:42:00Z"), "a long transcript", notes, std::nullopt,
                            std::nullopt);
        if (++id % 3 == 0) store.moveMeeting(id, folder);
    }
    for (std::optional<int64_t> inFolder : {std::optional<int64_t>{}, std::optional<int64_t>{folder}}) {
        for (int64_t limit : {int64_t{1}, int64_t{5}, int64_t{100}, int64_t{-1}}) {
            std::vector<MeetingListRow> expected;
            for (const MeetingRecord& record : store.recentMeetings(limit, inFolder)) expected.push_back(rowOf(record));
            EXPECT_EQ(MeetingListRows::recent(store, limit, inFolder), expected) << limit;
        }
    }
    for (const char* notes : trickyNotes) {
        MeetingRecord record;
        record.formattedNotes = notes;
        EXPECT_EQ(MeetingListRows::notesStateOf(notes), record.notesState()) << notes;
    }
}

// Long transcripts and notes: a row's later columns lie many overflow pages
// and, for the longest, several read blocks past its start.
TEST(MeetingListRows, AgreeWithTheFullRecordsOverLongTexts) {
    TempDir dir;
    DictationStore store(dir / "ostrel.db");
    store.migrateIfNeeded();
    const int64_t folder = store.createFolder("Clients");
    const std::string words = "alpha beta gamma delta ";
    const auto repeated = [&](size_t bytes) {
        std::string text;
        while (text.size() < bytes) text += words;
        return text;
    };
    const std::string notes[] = {
        "",
        repeated(300000) + "\n## Raw transcript\n",
        repeated(200000),
        std::string(120000, ' ') + "\n\t" + std::string(5000, '\n'),
        "## Raw Transcript\n" + repeated(90000),
        repeated(50000) + "\xFF",
    };
    for (int i = 0; i < 30; ++i) {
        const size_t transcriptBytes = i % 7 == 0 ? 900000 : static_cast<size_t>(i) * 5000;
        store.insertMeeting("Long " + std::to_string(i), std::nullopt, ostrel::testing::at("2026-03-01T10:00:00Z"),
                            ostrel::testing::at("2026-03-01T11:00:00Z"), repeated(transcriptBytes), notes[i % 6],
                            std::nullopt, std::nullopt);
        if (i % 4 == 0) store.moveMeeting(i + 1, folder);
    }
    for (std::optional<int64_t> inFolder : {std::optional<int64_t>{}, std::optional<int64_t>{folder}}) {
        std::vector<MeetingListRow> expected;
        for (const MeetingRecord& record : store.recentMeetings(-1, inFolder)) expected.push_back(rowOf(record));
        ASSERT_EQ(expected.size(), inFolder ? 8u : 30u);
        EXPECT_EQ(MeetingListRows::recent(store, -1, inFolder), expected);
    }
}

} // namespace
