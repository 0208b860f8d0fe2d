// Tests of the meetings and dictations store over real database files in a
// temporary folder: schema and migration, reads and their filters, writes,
// folders, statistics and streaks, and how failures surface.
#include "OstrelCore/DictationStore.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/Time.h"
#include "TestSupport.h"
#include "tests/store/StoreTestSupport.h"

namespace {

using ostrel::DictationRecord;
using ostrel::DictationStore;
using ostrel::MeetingFolder;
using ostrel::MeetingNotesState;
using ostrel::MeetingRecord;
using ostrel::StoreError;
using ostrel::platform::Calendar;
using ostrel::platform::Instant;
using ostrel::testing::RawDatabase;
using ostrel::testing::ScopedEnv;
using ostrel::testing::TempDir;

using ostrel::testing::at;

// Runs the store against real SQLite files, usually migrating first, writing through the store,
// and reading back either through it or through a second raw connection. The raw connection also
// plants states for the store to meet, such as NULL columns, failing triggers, an older schema or
// a held write lock. Expected results are mostly lists of row ids, which hold because a new
// database numbers its rows 1, 2, 3 in insertion order. Changing the order of inserts in a test
// therefore changes what it expects.
std::vector<int64_t> ids(const std::vector<MeetingRecord>& meetings) {
    std::vector<int64_t> out;
    for (const auto& m : meetings) out.push_back(m.id);
    return out;
}

std::vector<int64_t> ids(const std::vector<DictationRecord>& dictations) {
    std::vector<int64_t> out;
    for (const auto& d : dictations) out.push_back(d.id);
    return out;
}

// Gives each test its own folder and a store on a path whose parent folder does not exist yet. The
// schema is not created here, so a test has to call migrateIfNeeded before using tables, unless it
// is about their absence.
class StoreTest : public ::testing::Test {
protected:
    StoreTest() : path(dir / "support/ostrel.db"), store(path) {}

    // Adds a meeting of a fixed half hour without calendar event or audio paths, for tests that
    // care only about texts and ids. The first call in a new database gives id 1, the second id 2.
    void addMeeting(const std::string& title, const std::string& transcript = "", const std::string& notes = "") {
        store.insertMeeting(title, std::nullopt, at("2026-03-01T10:00:00Z"), at("2026-03-01T10:30:00Z"), transcript,
                            notes, std::nullopt, std::nullopt);
    }

    // Declaration order matters: members are initialised from top to bottom, so path can use dir
    // and store can use path. Destruction runs the other way, and the store goes before the folder
    // that holds its file.
    TempDir dir;
    std::string path;
    DictationStore store;
};

// ---- Paths, existence and schema --------------------------------------------

TEST(DictationStorePathTest, DefaultDatabaseIsBelowHomeInApplicationSupport) {
    TempDir home;
    // HOME is redirected before the store is built, so the test holds whether the path is worked
    // out at construction or at first use, and the real home folder is left alone.
    ScopedEnv env("HOME", home.path());
    DictationStore store;
    EXPECT_EQ(store.databaseURL(), home.path() + "/Library/Application Support/Ostrel/ostrel.db");
    EXPECT_EQ(store.databasePath(), store.databaseURL());
    EXPECT_EQ(store.resolvedDatabaseURL(), store.databaseURL());
}

TEST_F(StoreTest, MissingFileIsReportedAndNotCreatedUntilAnOperationOpensIt) {
    EXPECT_FALSE(store.databaseExists());
    // Asked twice because the first call could itself have created the file, which only a second
    // answer would reveal.
    EXPECT_FALSE(store.databaseExists());
    EXPECT_FALSE(ostrel::platform::files().exists(dir / "support"));

    // An operation opens (and so creates) the file; without tables it fails
    // to prepare with SQLite's generic error.
    try {
        store.recentMeetings(10);
        FAIL() << "expected a StoreError";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code, 1);
        EXPECT_NE(error.message.find("no such table: meetings"), std::string::npos) << error.message;
        EXPECT_STREQ(StoreError::domain, "OstrelDB");
    }
    // The failed query still leaves a file behind, so databaseExists says nothing about whether
    // the tables are there.
    EXPECT_TRUE(store.databaseExists());
}

TEST_F(StoreTest, MigrationTwiceGivesThePartsColumnsInOrderAndWriteAheadLog) {
    store.migrateIfNeeded();
    // The second run meets its own tables, column and indexes. It must neither fail on them nor
    // add anything, which the exact column lists below would show.
    store.migrateIfNeeded();

    RawDatabase raw(path);
    auto columns = [&](const std::string& table) {
        std::vector<std::string> names;
        // The cid is a column's position in the table, so sorting by it makes the comparison cover
        // column order as well as names.
        for (const auto& row : raw.rows("SELECT name FROM pragma_table_info('" + table + "') ORDER BY cid")) {
            names.push_back(row);
        }
        return names;
    };
    // The folder_id column stands last even in a new database. That is also where SQLite's ALTER
    // TABLE ADD COLUMN puts it in an older one, so both kinds end with the same order.
    EXPECT_EQ(columns("meetings"),
              (std::vector<std::string>{"id", "title", "calendar_event_id", "start_time", "end_time",
                                        "duration_seconds", "raw_transcript", "formatted_notes", "mic_audio_path",
                                        "system_audio_path", "word_count", "source", "created_at", "folder_id"}));
    EXPECT_EQ(columns("dictations"),
              (std::vector<std::string>{"id", "timestamp", "duration_seconds", "raw_text", "app_context", "word_count",
                                        "source", "started_at", "ended_at", "created_at"}));
    EXPECT_EQ(columns("meeting_folders"), (std::vector<std::string>{"id", "name", "sort_order", "created_at"}));
    EXPECT_EQ(raw.rows("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' ORDER BY name"),
              (std::vector<std::string>{"idx_dictations_timestamp", "idx_meetings_folder", "idx_meetings_start_time"}));
    // Write-ahead logging is recorded in the database file, which is why this separate connection
    // sees the mode the store chose.
    EXPECT_EQ(raw.value("PRAGMA journal_mode"), "wal");
}

TEST_F(StoreTest, MigrationOfAPreFolderSchemaAddsTheColumnAndIndex) {
    {
        // SQLite creates a missing database file but not a missing folder, so the folder has to
        // exist before the raw connection opens.
        ostrel::platform::files().createDirectories(dir / "support");
        RawDatabase raw(path);
        // Builds a meetings table without folder_id and puts one row in it, so the migration has
        // to alter a table that already holds data rather than create one.
        raw.exec(
            "CREATE TABLE meetings (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, calendar_event_id TEXT, "
            "start_time TEXT NOT NULL, end_time TEXT, duration_seconds REAL, raw_transcript TEXT, formatted_notes "
            "TEXT, mic_audio_path TEXT, system_audio_path TEXT, word_count INTEGER NOT NULL DEFAULT 0, source TEXT "
            "NOT NULL DEFAULT 'meeting', created_at TEXT DEFAULT (datetime('now')));"
            "INSERT INTO meetings (title, start_time, formatted_notes) VALUES ('Old', '2025-01-01T09:00:00Z', "
            "'## Summary');");
    }
    store.migrateIfNeeded();

    RawDatabase raw(path);
    // Sorting by position downwards and taking one row gives the last column, where an added
    // column has to appear.
    EXPECT_EQ(raw.value("SELECT name FROM pragma_table_info('meetings') ORDER BY cid DESC LIMIT 1"), "folder_id");
    EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE name = 'idx_meetings_folder'"), "1");
    EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE name = 'meeting_folders'"), "1");

    auto meetings = store.recentMeetings(10);
    ASSERT_EQ(meetings.size(), 1u);
    EXPECT_EQ(meetings[0].title, "Old");
    // The row existed before the column did, so its folder is NULL and has to read as absent, not
    // as folder 0.
    EXPECT_EQ(meetings[0].folderID, std::nullopt);
    EXPECT_EQ(meetings[0].notesState(), MeetingNotesState::structuredNotes);
}

// The schema a user makes an empty database from (the README's recipe) is
// the one the application's migration makes: the same tables, columns with
// their types, defaults and keys, and indexes; and it runs twice unchanged.
TEST_F(StoreTest, TheExampleSchemaIsTheMigrationsOwn) {
    store.migrateIfNeeded();
    const std::string fromSchema = dir / "schema/ostrel.db";
    ostrel::platform::files().createDirectories(dir / "schema");
    const std::string schema = ostrel::testing::readFile(ostrel::testing::sourceDir() + "/examples/support/schema.sql");
    // Stops here if the schema text came back empty; otherwise the failure would show up later as
    // a confusing difference between two shapes.
    ASSERT_FALSE(schema.empty());
    // Reduces a database to lines of text: its named objects, then each table's columns with type,
    // default and key, then the journal mode. The stored CREATE statements are left out, so
    // spacing and wording may differ. Names starting with "sqlite_" are SQLite's own, such as the
    // sequence table behind AUTOINCREMENT.
    auto shape = [](const std::string& database) {
        RawDatabase raw(database);
        std::vector<std::string> out =
            raw.rows("SELECT type, name, tbl_name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name");
        for (const std::string table : {"dictations", "meetings", "meeting_folders"}) {
            for (const auto& column : raw.rows("SELECT * FROM pragma_table_info('" + table + "') ORDER BY cid")) {
                out.push_back(table + ": " + column);
            }
        }
        out.push_back(raw.value("PRAGMA journal_mode"));
        return out;
    };
    {
        RawDatabase raw(fromSchema);
        raw.exec(schema);
        // The second run must succeed on a database that already has everything, and the
        // comparison below then shows that it added nothing.
        raw.exec(schema);
    }
    EXPECT_EQ(shape(fromSchema), shape(path));
    EXPECT_EQ(RawDatabase(fromSchema).value("SELECT count(*) FROM meetings"), "0");
    // No migration is called on this file, so the schema alone has to be enough for the store to
    // read it.
    EXPECT_TRUE(DictationStore(fromSchema).recentMeetings(10).empty());
}

// ---- Reading meetings ----------------------------------------------------------

TEST_F(StoreTest, SearchEscapesLikeWildcardsAgainstNearMisses) {
    store.migrateIfNeeded();
    addMeeting("50% off");                  // 1
    addMeeting("500 off");                  // 2: "50%" unescaped would match
    addMeeting("plain", "a_b here");        // 3
    addMeeting("plain", "axb here");        // 4: "a_b" unescaped would match
    addMeeting("plain", "", "back\\slash"); // 5
    addMeeting("plain", "", "back/slash");  // 6
    addMeeting("A_B upper");                // 7: LIKE ignores ASCII case

    struct Case {
        const char* name;
        std::optional<std::string> search;
        std::vector<int64_t> expected;
    };
    // The search looks in title, transcript and notes. For "a_b", row 3 matches in its transcript
    // and row 7 in its title with other case, giving {7, 3}; row 4's "axb" would join them if the
    // underscore were left as a wildcard. The lone characters check that each is escaped by
    // itself: an unescaped "%" would return all seven rows.
    const Case cases[] = {
        {"percent", "50%", {1}},
        {"underscore", "a_b", {7, 3}},
        {"backslash", "k\\s", {5}},
        {"lone backslash", "\\", {5}},
        {"lone percent", "%", {1}},
        {"lone underscore", "_", {7, 3}},
        {"trimmed", "  \n50%\t ", {1}},
        {"blank is no search", " \n\t ", {7, 6, 5, 4, 3, 2, 1}},
        {"absent is no search", std::nullopt, {7, 6, 5, 4, 3, 2, 1}},
        {"no match", "nothing", {}},
    };
    for (const Case& c : cases) {
        // The limit of 100 is far above the seven rows, so the search alone decides what comes
        // back.
        EXPECT_EQ(ids(store.recentMeetings(100, std::nullopt, c.search)), c.expected) << c.name;
    }
}

TEST_F(StoreTest, NullColumnsReadAsEmptyOrZeroAndOptionalsAsAbsent) {
    store.migrateIfNeeded();
    {
        // Written by SQL so that the columns really hold NULL; the store's insert takes plain
        // strings for the transcript and notes and could only give empty ones.
        RawDatabase raw(path);
        raw.exec(
            "INSERT INTO meetings (id, title, start_time, duration_seconds, raw_transcript, formatted_notes, "
            "word_count, folder_id) VALUES (1, '', '', NULL, NULL, NULL, 0, NULL);"
            "INSERT INTO meetings (id, title, start_time, folder_id, calendar_event_id, mic_audio_path, "
            "system_audio_path) VALUES (2, 'T', 'S', 0, 'ev', 'mic.m4a', 'sys.m4a');"
            "INSERT INTO dictations (id, timestamp, duration_seconds, raw_text, app_context) VALUES (1, 't', NULL, "
            "NULL, NULL);");
    }
    auto first = store.meeting(1);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, (MeetingRecord{1, "", "", 0, "", "", 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(first->notesState(), MeetingNotesState::missing);

    auto second = store.meeting(2);
    ASSERT_TRUE(second.has_value());
    // Zero is a stored value and differs from NULL. Reading the column as an integer without first
    // testing for NULL would make the two look alike.
    EXPECT_EQ(second->folderID, std::optional<int64_t>(0));
    EXPECT_EQ(second->calendarEventID, std::optional<std::string>("ev"));
    EXPECT_EQ(second->micAudioPath, std::optional<std::string>("mic.m4a"));
    EXPECT_EQ(second->systemAudioPath, std::optional<std::string>("sys.m4a"));

    auto dictation = store.dictation(1);
    ASSERT_TRUE(dictation.has_value());
    EXPECT_EQ(*dictation, (DictationRecord{1, "t", 0, "", "", 0}));
}

TEST_F(StoreTest, MeetingsComeNewestIdFirstWithLimitAndFolder) {
    store.migrateIfNeeded();
    // Start times deliberately run against the ids.
    store.insertMeeting("a", std::nullopt, at("2026-05-03T10:00:00Z"), at("2026-05-03T11:00:00Z"), "", "", std::nullopt,
                        std::nullopt);
    store.insertMeeting("b", std::nullopt, at("2026-05-02T10:00:00Z"), at("2026-05-02T11:00:00Z"), "", "", std::nullopt,
                        std::nullopt);
    store.insertMeeting("c", std::nullopt, at("2026-05-01T10:00:00Z"), at("2026-05-01T11:00:00Z"), "budget", "",
                        std::nullopt, std::nullopt);
    int64_t folder = store.createFolder("Work");
    // Moves rows 1 and 3 and leaves row 2 outside, so the folder filter has to skip a row in the
    // middle.
    store.moveMeeting(1, folder);
    store.moveMeeting(3, folder);

    EXPECT_EQ(ids(store.recentMeetings(10)), (std::vector<int64_t>{3, 2, 1}));
    EXPECT_EQ(ids(store.recentMeetings(2)), (std::vector<int64_t>{3, 2}));
    // A negative limit means no limit, as in SQLite's own LIMIT, while zero gives no rows. This is
    // why the 2^40 case below is telling: cut to 32 bits it would become 0 and return an empty
    // list.
    EXPECT_EQ(ids(store.recentMeetings(-1)), (std::vector<int64_t>{3, 2, 1}));
    EXPECT_EQ(ids(store.recentMeetings(0)), (std::vector<int64_t>{}));
    EXPECT_EQ(ids(store.recentMeetings(10, folder)), (std::vector<int64_t>{3, 1}));
    // Both filters have to hold. Row 3 is in the folder and has "budget" in its transcript, which
    // matches despite the upper case; row 1 is in the folder but lacks the word.
    EXPECT_EQ(ids(store.recentMeetings(10, folder, std::string("BUDGET"))), (std::vector<int64_t>{3}));
    // A folder id that does not exist simply matches nothing; it is not an error.
    EXPECT_EQ(ids(store.recentMeetings(10, folder + 1)), (std::vector<int64_t>{}));
    // Limits beyond 32 bits are taken as given.
    EXPECT_EQ(ids(store.recentMeetings(int64_t{1} << 40)), (std::vector<int64_t>{3, 2, 1}));
}

TEST_F(StoreTest, UnknownIdsReadAsAbsentAndUpdatesOfThemSucceed) {
    store.migrateIfNeeded();
    addMeeting("Standup", "we talked", "");
    EXPECT_EQ(store.meeting(99), std::nullopt);
    EXPECT_EQ(store.dictation(99), std::nullopt);
    // An update that matches no row is not an error, so a caller cannot learn from it whether the
    // meeting exists.
    EXPECT_NO_THROW(store.updateMeetingNotes(99, "notes"));

    // The "## Raw Transcript" section is what this case turns on: the notes are not empty, yet
    // notesState reports the fallback instead of structured notes.
    store.updateMeetingNotes(1, "# Notes\n\n## Raw Transcript\nwe talked");
    auto meeting = store.meeting(1);
    ASSERT_TRUE(meeting.has_value());
    EXPECT_EQ(meeting->formattedNotes, "# Notes\n\n## Raw Transcript\nwe talked");
    EXPECT_EQ(meeting->notesState(), MeetingNotesState::rawTranscriptFallback);
}

// ---- Reading dictations --------------------------------------------------------

TEST_F(StoreTest, DictationsFilterByDateTextsWithLimitAndOffset) {
    store.migrateIfNeeded();
    const char* ends[] = {"2026-01-01T10:00:00Z", "2026-01-02T10:00:00Z", "2026-01-03T10:00:00Z",
                          "2026-01-04T10:00:00Z"};
    // Rows 1 to 4 end on 1 to 4 January, so an id in the expected lists can be read as a day. The
    // end time is what gets stored as the timestamp being filtered.
    for (const char* end : ends) {
        store.insertDictation("one two", 2, "Notes", at(end).advanced(-2), at(end));
    }
    EXPECT_EQ(ids(store.recentDictations(10, 0)), (std::vector<int64_t>{4, 3, 2, 1}));
    // The offset counts from the newest: it skips row 4, and the limit then takes 3 and 2.
    EXPECT_EQ(ids(store.recentDictations(2, 1)), (std::vector<int64_t>{3, 2}));
    // The bounds compare as text. "2026-01-02T10:00:00Z" sorts after its own prefix "2026-01-02",
    // so a bare day as lower bound includes that day, while "2026-01-03" as upper bound leaves out
    // all of 3 January.
    EXPECT_EQ(ids(store.recentDictations(10, 0, std::string("2026-01-02"))), (std::vector<int64_t>{4, 3, 2}));
    EXPECT_EQ(ids(store.recentDictations(10, 0, std::nullopt, std::string("2026-01-03"))),
              (std::vector<int64_t>{2, 1}));
    // The range alone leaves rows 3 and 2; the limit applies after the filter and keeps the newer
    // one.
    EXPECT_EQ(ids(store.recentDictations(1, 0, std::string("2026-01-02"), std::string("2026-01-04"))),
              (std::vector<int64_t>{3}));
    EXPECT_EQ(ids(store.recentDictations(-1, 0)), (std::vector<int64_t>{4, 3, 2, 1}));
}

// ---- Stored texts --------------------------------------------------------------

TEST_F(StoreTest, TextsWithNulCharactersAreStoredWhole) {
    store.migrateIfNeeded();
    // The length is passed because a string built from the literal alone would end at the NUL.
    // "before", the NUL and "after" make 6 + 1 + 5 = 12.
    const std::string title("before\0after", 12);
    const std::string transcript("one\0two three", 13);
    store.insertMeeting(title, std::string("ev\0x", 4), at("2026-02-01T10:00:00Z"), at("2026-02-01T10:01:00Z"),
                        transcript, std::string("n\0", 2), std::nullopt, std::nullopt);
    auto meeting = store.meeting(1);
    ASSERT_TRUE(meeting.has_value());
    EXPECT_EQ(meeting->title, title);
    EXPECT_EQ(meeting->rawTranscript, transcript);
    // A NUL at the very end is the easiest to lose, since text measured up to its terminator would
    // come back as "n" with length 1.
    EXPECT_EQ(meeting->formattedNotes, std::string("n\0", 2));
    EXPECT_EQ(meeting->calendarEventID, std::optional<std::string>(std::string("ev\0x", 4)));

    const std::string notes("a\0b", 3);
    // Updates bind their text separately from inserts, so they are checked for themselves.
    store.updateMeetingNotes(1, notes);
    EXPECT_EQ(store.meeting(1)->formattedNotes, notes);

    store.insertDictation(std::string("x\0y", 3), 1, std::string("app\0ctx", 7), at("2026-02-01T10:00:00Z"),
                          at("2026-02-01T10:00:01Z"));
    auto dictation = store.dictation(1);
    ASSERT_TRUE(dictation.has_value());
    EXPECT_EQ(dictation->rawText, std::string("x\0y", 3));
    EXPECT_EQ(dictation->appContext, std::string("app\0ctx", 7));
}

TEST_F(StoreTest, InvalidUtf8FromTheDatabaseIsRepaired) {
    store.migrateIfNeeded();
    {
        // The bad bytes go in as blobs cast to text, because SQLite does not check that text is
        // valid UTF-8 when it is stored that way.
        RawDatabase raw(path);
        raw.exec(
            "INSERT INTO meetings (title, start_time, raw_transcript) VALUES (CAST(X'41FF42' AS TEXT), 's', "
            "CAST(X'C328' AS TEXT))");
    }
    auto meeting = store.meeting(1);
    ASSERT_TRUE(meeting.has_value());
    // The byte FF cannot occur in UTF-8 and becomes U+FFFD, whose bytes are EF BF BD. The literal
    // is split before "B" because B is a hex digit and would otherwise be read as part of the last
    // escape.
    EXPECT_EQ(meeting->title,
              "A\xEF\xBF\xBD"
              "B");
    // C3 opens a two-byte character, but 28 cannot continue it. Only C3 is replaced, and 28 stays
    // as the "(" it is.
    EXPECT_EQ(meeting->rawTranscript, "\xEF\xBF\xBD(");
}

// ---- Failures ------------------------------------------------------------------

TEST_F(StoreTest, AStepErrorWhileReadingIsThrownNotAShortenedList) {
    store.migrateIfNeeded();
    {
        // A meetings view whose second-newest row fails while it is stepped.
        RawDatabase raw(path);
        // For id 2 the title is abs(2 - 9223372036854775807 - 3), that is
        // abs(-9223372036854775808). Its positive value does not fit in 64 bits, so SQLite fails
        // with "integer overflow", but only when that row is computed. Preparing the query
        // succeeds, and row 3, the newest, is read before the failure.
        raw.exec(
            "ALTER TABLE meetings RENAME TO meetings_data;"
            "CREATE VIEW meetings AS SELECT id, CASE WHEN id = 2 THEN abs(id - 9223372036854775807 - 3) ELSE title END "
            "AS "
            "title, calendar_event_id, start_time, end_time, duration_seconds, raw_transcript, formatted_notes, "
            "mic_audio_path, system_audio_path, word_count, source, created_at, folder_id FROM meetings_data;"
            "INSERT INTO meetings_data (title, start_time) VALUES ('a', 's'), ('b', 's'), ('c', 's');");
    }
    try {
        store.recentMeetings(10);
        // Reached if the loop over rows took the error for the end of the data and returned just
        // meeting 3.
        FAIL() << "expected a StoreError";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code, 1);
        EXPECT_EQ(error.message, "integer overflow");
    }
    EXPECT_THROW(store.meeting(2), StoreError);
    // The overflow sits in the CASE branch for id 2, so reading another row by id still works.
    EXPECT_EQ(store.meeting(3)->title, "c");
}

TEST_F(StoreTest, DeletesReportAFailingStepAndFolderDeletionRollsBack) {
    store.migrateIfNeeded();
    store.insertDictation("keep me", 1, "", at("2026-01-01T10:00:00Z"), at("2026-01-01T10:00:01Z"));
    addMeeting("filed");
    int64_t folder = store.createFolder("Projects");
    store.moveMeeting(1, folder);
    {
        RawDatabase raw(path);
        // The triggers let the DELETE statements prepare normally and then abort them while
        // running, with the text given to RAISE as the error message. The store therefore has to
        // check the result of the step, not just of the preparation.
        raw.exec(
            "CREATE TRIGGER keep_dictations BEFORE DELETE ON dictations BEGIN SELECT RAISE(ABORT, 'kept'); END;"
            "CREATE TRIGGER keep_folders BEFORE DELETE ON meeting_folders BEGIN SELECT RAISE(ABORT, 'kept'); "
            "END;");
    }
    try {
        store.deleteDictation(1);
        FAIL() << "expected a StoreError";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code, 19); // SQLITE_CONSTRAINT
        EXPECT_EQ(error.message, "kept");
    }
    // An aborted delete leaves its row in place, so the error thrown above matches what the
    // database holds.
    EXPECT_TRUE(store.dictation(1).has_value());

    EXPECT_THROW(store.deleteFolder(folder), StoreError);
    // The detach ran first; the rollback gave the meeting its folder back.
    EXPECT_EQ(store.meeting(1)->folderID, std::optional<int64_t>(folder));
    // The folder is still listed as well, so neither half of the deletion took effect.
    EXPECT_EQ(store.listFolders().size(), 1u);
}

TEST_F(StoreTest, AWriteBesideAnotherConnectionsTransactionWaitsForIt) {
    store.migrateIfNeeded();
    addMeeting("Planning");

    std::promise<void> locked;
    // Tells whether the other transaction was about to commit by the time the store's write
    // returned. It is atomic because two threads use it.
    std::atomic<bool> committing{false};
    std::thread holder([&] {
        RawDatabase raw(path);
        // BEGIN IMMEDIATE takes the write lock at once. Signalling only after this line guarantees
        // that the store's write starts while the lock is held.
        raw.exec("BEGIN IMMEDIATE; UPDATE meetings SET title = 'Held' WHERE id = 1;");
        locked.set_value();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // Set before the COMMIT: the store may go ahead the moment the lock is released, and a
        // flag set afterwards could still read false.
        committing = true;
        raw.exec("COMMIT");
    });
    locked.get_future().wait();

    // Readers are not blocked by the writer in write-ahead-log mode...
    EXPECT_EQ(store.meeting(1)->title, "Planning");
    // ...and a writer waits for the lock instead of failing at once.
    EXPECT_NO_THROW(store.updateMeetingNotes(1, "## Decisions"));
    // The write could only have succeeded after the COMMIT began, so a true flag shows that it
    // waited.
    EXPECT_TRUE(committing.load());
    holder.join();

    auto meeting = store.meeting(1);
    // Both changes survive: the update of the notes leaves the title column alone and does not put
    // back the "Planning" read earlier.
    EXPECT_EQ(meeting->title, "Held");
    EXPECT_EQ(meeting->formattedNotes, "## Decisions");
}

TEST_F(StoreTest, AWriteBesideATransactionThatNeverEndsFailsAsBusyAtTheBound) {
    store.migrateIfNeeded();
    addMeeting("Planning");

    std::promise<void> locked;
    // Keeps the lock held until the test says otherwise, so the store's write cannot succeed by
    // luck of timing.
    std::promise<void> release;
    std::thread holder([&] {
        RawDatabase raw(path);
        raw.exec("BEGIN IMMEDIATE; UPDATE meetings SET title = 'Held' WHERE id = 1;");
        locked.set_value();
        release.get_future().wait();
        raw.exec("ROLLBACK");
    });
    locked.get_future().wait();

    // The holder lets go only after the store has given up: the write waits
    // its bound, a few seconds, then fails as busy rather than hanging.
    const auto started = std::chrono::steady_clock::now();
    // Stays 0 if the write does not throw, which then fails the check for code 5.
    int code = 0;
    try {
        store.updateMeetingNotes(1, "## Decisions");
    } catch (const StoreError& error) {
        code = error.code;
    }
    const auto waited = std::chrono::steady_clock::now() - started;
    // Comes after the waiting time has been taken and before the join. Joining first would block
    // for good, since the holder ends only once it is released.
    release.set_value();
    holder.join();

    EXPECT_EQ(code, 5); // SQLITE_BUSY
    // A lower bound only: failing at once would be caught, while a slow machine that takes longer
    // still passes.
    EXPECT_GE(waited, std::chrono::seconds(4));
    // The holder rolled back and the refused write left nothing behind, so the notes are as they
    // were inserted.
    EXPECT_EQ(store.meeting(1)->formattedNotes, "");
}

// A FIFO where the database or one of SQLite's files beside it belongs:
// opening it for reading would wait for a writer that never comes. Each is
// refused as a StoreError instead; a child runs the open, so that a wait
// shows as a failure rather than a hung test.
TEST(DictationStoreOpenTest, AFifoAsTheDatabaseOrASideFileIsRefusedNotWaitedFor) {
    // The empty suffix stands for the database file itself; the other three are the names SQLite
    // gives its rollback journal, write-ahead log and shared-memory file.
    for (const std::string suffix : {"", "-journal", "-wal", "-shm"}) {
        SCOPED_TRACE("ostrel.db" + suffix);
        TempDir dir;
        const std::string path = dir / "ostrel.db";
        // A side file matters only beside a real database, so one is made first and its store is
        // closed by the end of the block. For the empty suffix the FIFO takes the place of the
        // database, and nothing is made.
        if (!suffix.empty()) {
            DictationStore made(path);
            made.migrateIfNeeded();
            made.insertDictation("kept", 1, "", at("2026-01-01T10:00:00Z"), at("2026-01-01T10:00:01Z"));
        }
        ::unlink((path + suffix).c_str());
        ASSERT_EQ(::mkfifo((path + suffix).c_str(), 0600), 0);

        // The child gets a copy of the whole test process and does just one open. The parent's own
        // store is already gone, so no SQLite connection is carried across the fork.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child has to leave through _exit. Returning would run destructors for things the
        // parent still uses and go on to the remaining tests a second time. The alarm ends it
        // after ten seconds if the open blocks.
        if (child == 0) {
            ::alarm(10);
            // The exit status carries the result to the parent: 0 for a StoreError, 1 for a normal
            // return, 2 for some other exception.
            int outcome = 1; // opened and read as if nothing were there
            try {
                DictationStore(path).recentDictations(10, 0);
            } catch (const StoreError&) {
                outcome = 0;
            } catch (...) {
                outcome = 2;
            }
            ::_exit(outcome);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child ended by the alarm has not exited normally, so this check tells a blocked open
        // from a wrong outcome.
        ASSERT_TRUE(WIFEXITED(status)) << "the open waited (signal " << WTERMSIG(status) << ")";
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

TEST(DictationStoreOpenTest, OpenFailuresSurfaceAsTheirOwnErrors) {
    TempDir dir;
    ostrel::testing::writeFile(dir / "file", "x");
    // The folder cannot be made below a file: the file system's error, unchanged.
    EXPECT_THROW(DictationStore(dir / "file/db/ostrel.db").migrateIfNeeded(), ostrel::platform::FileError);

    // A folder where the database should be: SQLite cannot open it.
    try {
        // The parent folder exists here, so creating folders succeeds and the failure comes from
        // SQLite itself.
        DictationStore(dir.path()).migrateIfNeeded();
        FAIL() << "expected a StoreError";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code, 14); // SQLITE_CANTOPEN
        EXPECT_FALSE(error.message.empty());
    }

    // A file that is not a database.
    ostrel::testing::writeFile(dir / "junk.db", std::string(4096, 'j'));
    try {
        // SQLite reads a file's header only when it first needs the contents, so this error can
        // come later than the opening. The store has to report it all the same.
        DictationStore(dir / "junk.db").recentMeetings(1);
        FAIL() << "expected a StoreError";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.code, 26); // SQLITE_NOTADB
    }
}

TEST(DictationStoreOpenTest, ANameBeginningWithFileIsARelativePathNotAUri) {
    TempDir dir;
    // The store's name below is relative, so the working directory is moved into the temporary
    // folder. Declared after dir, this is undone before that folder is destroyed.
    ostrel::testing::ScopedWorkingDirectory cwd(dir.path());
    // Read as a URI this would be a private in-memory database per connection.
    DictationStore store("file:notes.db?mode=memory");
    store.migrateIfNeeded();
    store.insertDictation("kept", 1, "", at("2026-01-01T10:00:00Z"), at("2026-01-01T10:00:01Z"));
    EXPECT_TRUE(store.databaseExists());
    // The whole name, question mark included, is the file's name on disk.
    EXPECT_TRUE(ostrel::platform::files().exists(dir / "file:notes.db?mode=memory"));
    EXPECT_EQ(ids(store.recentDictations(10, 0)), (std::vector<int64_t>{1}));
}

// ---- Writes --------------------------------------------------------------------

TEST_F(StoreTest, InsertsWriteTheirColumns) {
    store.migrateIfNeeded();
    // The spaces and the line break are stored as given, while the word count of 3 ignores the
    // empty pieces between them.
    store.insertDictation("  hello  there\nworld ", 4.5, "Mail", at("2026-04-01T08:00:00Z"),
                          at("2026-04-01T08:00:04Z"));
    store.insertMeeting("Sync", std::string("cal-1"), at("2026-04-01T09:00:00Z"), at("2026-04-01T09:45:00Z"), "a b c d",
                        "## Summary", std::string("/a/mic.m4a"), std::nullopt);
    // The end lies an hour before the start. The duration is stored as 0.0 rather than -3600,
    // while both times are kept as given.
    store.insertMeeting("Backwards", std::nullopt, at("2026-04-01T10:00:00Z"), at("2026-04-01T09:00:00Z"), "", "",
                        std::nullopt, std::nullopt);

    RawDatabase raw(path);
    // The timestamp equals the end of the dictation, not its start. The creation time depends on
    // the clock, so only its presence is checked.
    EXPECT_EQ(raw.value("SELECT timestamp, duration_seconds, raw_text, app_context, word_count, source, started_at, "
                        "ended_at, created_at IS NOT NULL FROM dictations"),
              "2026-04-01T08:00:04Z|4.5|  hello  there\nworld |Mail|3|dictation|2026-04-01T08:00:00Z|"
              "2026-04-01T08:00:04Z|1");
    // Read past the store's own conversions, so NULL, shown as "<null>", can be told from empty
    // text, shown as nothing. The 45 minutes of "Sync" are stored as 45 x 60 = 2700.0 seconds.
    EXPECT_EQ(
        raw.rows("SELECT title, calendar_event_id, start_time, end_time, duration_seconds, raw_transcript, "
                 "formatted_notes, mic_audio_path, system_audio_path, word_count, source, folder_id, "
                 "created_at IS NOT NULL FROM meetings ORDER BY id"),
        (std::vector<std::string>{
            "Sync|cal-1|2026-04-01T09:00:00Z|2026-04-01T09:45:00Z|2700.0|a b c d|## Summary|/a/mic.m4a|<null>|4|"
            "meeting|<null>|1",
            "Backwards|<null>|2026-04-01T10:00:00Z|2026-04-01T09:00:00Z|0.0|||<null>|<null>|0|meeting|<null>|1"}));

    auto sync = store.meeting(1);
    ASSERT_TRUE(sync.has_value());
    EXPECT_EQ(sync->durationSeconds, 2700);
    EXPECT_EQ(sync->wordCount, 4);
    EXPECT_EQ(sync->systemAudioPath, std::nullopt);
}

TEST_F(StoreTest, UpdatesAndClears) {
    store.migrateIfNeeded();
    addMeeting("One", "", "old");
    addMeeting("Two");
    store.insertDictation("x", 1, "", at("2026-01-01T10:00:00Z"), at("2026-01-01T10:00:01Z"));
    store.insertDictation("y", 1, "", at("2026-01-01T10:00:00Z"), at("2026-01-01T10:00:01Z"));

    store.updateMeeting(1, "One!", "new");
    // Changes the title alone, whereas updateMeeting above replaces title and notes together.
    store.updateMeetingTitle(2, "Two!");
    EXPECT_EQ(store.meeting(1)->title, "One!");
    EXPECT_EQ(store.meeting(1)->formattedNotes, "new");
    EXPECT_EQ(store.meeting(2)->title, "Two!");
    EXPECT_NO_THROW(store.updateMeetingTitle(42, "nobody"));

    store.deleteDictation(1);
    // Deleting the same row again succeeds, since a delete that finds nothing is no failure.
    EXPECT_NO_THROW(store.deleteDictation(1));
    EXPECT_EQ(ids(store.recentDictations(10, 0)), (std::vector<int64_t>{2}));

    int64_t folder = store.createFolder("F");
    store.clearMeetings();
    store.clearDictations();
    EXPECT_TRUE(store.recentMeetings(10).empty());
    EXPECT_TRUE(store.recentDictations(10, 0).empty());
    // Clearing meetings and dictations leaves the folders in place.
    EXPECT_EQ(store.listFolders().size(), 1u);
    EXPECT_EQ(store.listFolders()[0].id, folder);
    EXPECT_NO_THROW(store.clearMeetings());
}

TEST_F(StoreTest, FoldersAreListedBySortOrderThenIdAndDeletedWithoutTheirMeetings) {
    store.migrateIfNeeded();
    int64_t first = store.createFolder("Same");
    // Folder names need not be unique; the ids tell the two apart.
    int64_t second = store.createFolder("Same");
    int64_t third = store.createFolder("Later");
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    {
        RawDatabase raw(path);
        // Set by SQL to bring the newest folder to the front: -1 sorts before the other two, which
        // tie and fall back to id order.
        raw.exec("UPDATE meeting_folders SET sort_order = -1 WHERE id = " + std::to_string(third));
    }
    store.renameFolder(second, "Renamed");
    auto folders = store.listFolders();
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0].id, third);
    EXPECT_EQ(folders[1].id, first);
    EXPECT_EQ(folders[2].id, second);
    EXPECT_EQ(folders[2].name, "Renamed");
    EXPECT_EQ(folders[0].createdAt.size(), 19u) << folders[0].createdAt; // "yyyy-MM-dd HH:mm:ss"

    addMeeting("m1");
    addMeeting("m2");
    store.moveMeeting(1, first);
    store.moveMeeting(2, first);
    // Moving to no folder takes the meeting out, so only meeting 1 is still filed when the folder
    // is deleted.
    store.moveMeeting(2, std::nullopt);
    EXPECT_EQ(store.meeting(2)->folderID, std::nullopt);
    store.deleteFolder(first);
    EXPECT_EQ(store.listFolders().size(), 2u);
    // Deleting the folder detaches its meeting, which remains and has no folder.
    auto kept = store.meeting(1);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->folderID, std::nullopt);
}

TEST(DictationStoreWordsTest, CountWords) {
    struct Case {
        const char* text;
        int64_t words;
    };
    // Runs of white space count as one separator, and leading or trailing ones add no word.
    // Separators are recognised as whole characters, not bytes. Some literals are split because a
    // following "b" or "c" is a hex digit and would be taken into the escape before it.
    const Case cases[] = {
        {"", 0},
        {" \t\r\n ", 0},
        {"one  two\n\nthree", 3},
        {"  one\r\ntwo  three  ", 3},
        {"caf\xC3\xA9 na\xC3\xAFve", 2},
        {"a\xE2\x80\x83"
         "b\xC2\xA0"
         "c",
         3}, // em space and no-break space separate
        {"a\xE2\x80\x8B"
         "b",
         1},                                                     // zero-width space is not white space
        {"\xE3\x80\x80\xE6\x97\xA5\xE6\x9C\xAC\xE3\x80\x80", 1}, // ideographic spaces around one piece
    };
    for (const Case& c : cases) EXPECT_EQ(DictationStore::countWords(c.text), c.words) << c.text;
}

// ---- Statistics ----------------------------------------------------------------

TEST_F(StoreTest, StatisticsOverEmptyAndFilledTables) {
    store.migrateIfNeeded();
    // Clearing tables that are already empty must work, and the statistics below must then give
    // zeros instead of dividing by zero.
    store.clearMeetings();
    EXPECT_EQ(store.meetingStats(), (ostrel::MeetingStats{0, 0, 0}));
    EXPECT_EQ(store.dictationStats(Calendar::utc(), at("2026-01-10T12:00:00Z")), (ostrel::DictationStats{}));

    store.insertMeeting("m", std::nullopt, at("2026-01-01T10:00:00Z"), at("2026-01-01T10:02:00Z"), "a b c d", "",
                        std::nullopt, std::nullopt);
    store.insertMeeting("m", std::nullopt, at("2026-01-01T10:00:00Z"), at("2026-01-01T10:01:00Z"), "e f", "",
                        std::nullopt, std::nullopt);
    // The words are 4 + 2 = 6 in 2 meetings, and the time is 2 + 1 = 3 minutes, so the rate is 6 /
    // 3 = 2.0 words a minute.
    EXPECT_EQ(store.meetingStats(), (ostrel::MeetingStats{6, 2, 2.0}));

    // Durations summing to zero give no rate, whatever the words.
    store.insertDictation("one two three", 0, "", at("2026-01-09T10:00:00Z"), at("2026-01-09T10:00:00Z"));
    auto zero = store.dictationStats(Calendar::utc(), at("2026-01-10T12:00:00Z"));
    EXPECT_EQ(zero.averageWPM, 0);
    // Words per session divides by the number of dictations and not by time, so 3 words in 1
    // dictation still give 3.
    EXPECT_EQ(zero.averageWordsPerSession, 3);

    store.insertDictation("four", 30, "", at("2026-01-09T11:00:00Z"), at("2026-01-09T11:00:30Z"));
    store.insertDictation("five six", 30, "", at("2026-01-10T09:00:00Z"), at("2026-01-10T09:00:30Z"));
    auto stats = store.dictationStats(Calendar::utc(), at("2026-01-10T12:00:00Z"));
    // Totals are 3 + 1 + 2 = 6 words in 3 dictations, hence 2.0 per session. They took 0 + 30 + 30
    // seconds, one minute, hence 6.0 a minute. The days are 9 and 10 January, a streak of 2 that
    // is also the longest.
    EXPECT_EQ(stats, (ostrel::DictationStats{6, 3, 2.0, 6.0, 2, 2}));
}

TEST_F(StoreTest, StreakDaysAreLocalDaysOfTheStoredTimestamps) {
    store.migrateIfNeeded();
    // 13:00 on 10 March in Los Angeles, 05:00 on 11 March in Tokyo.
    store.insertDictation("w", 1, "", at("2026-03-10T20:00:00Z"), at("2026-03-10T20:00:00Z"));
    // 01:00 on 11 March in Tokyo, 09:00 on 10 March in Los Angeles (same local day there).
    store.insertDictation("w", 1, "", at("2026-03-10T16:00:00Z"), at("2026-03-10T16:00:00Z"));

    struct Case {
        const char* zone;
        const char* now;
        int64_t current;
        int64_t longest;
    };
    // A streak stays current through the day after its last dictation. In Los Angeles that was 10
    // March, so it counts on the 10th and 11th and is 0 on the 12th, with the longest still 1. In
    // Tokyo the same rows fall on the 11th, and each limit moves a day later.
    const Case cases[] = {
        // West of UTC: dictated yesterday (10 March local), so the streak is alive.
        {"America/Los_Angeles", "2026-03-11T18:00:00Z", 1, 1},
        {"America/Los_Angeles", "2026-03-10T23:00:00Z", 1, 1},
        {"America/Los_Angeles", "2026-03-12T18:00:00Z", 0, 1},
        // East of UTC: both fall on 11 March local.
        {"Asia/Tokyo", "2026-03-12T03:00:00Z", 1, 1},
        {"Asia/Tokyo", "2026-03-13T03:00:00Z", 0, 1},
        {"UTC", "2026-03-11T03:00:00Z", 1, 1},
    };
    for (const Case& c : cases) {
        auto stats = store.dictationStats(Calendar(c.zone), at(c.now));
        EXPECT_EQ(stats.currentStreakDays, c.current) << c.zone << " " << c.now;
        EXPECT_EQ(stats.longestStreakDays, c.longest) << c.zone << " " << c.now;
    }
}

TEST(DictationStoreStreakTest, ComputeStreak) {
    Calendar calendar("Europe/Berlin");
    // Builds a moment in March 2026 by Berlin time, at noon unless an hour is given, so the cases
    // can place moments close to midnight.
    auto day = [&](int d, int hour = 12) { return *calendar.date(2026, 3, d, hour); };
    using Streaks = DictationStore::Streaks;
    struct Case {
        const char* name;
        std::vector<Instant> days;
        Instant now;
        Streaks expected;
    };
    // With days 1, 2, 3, 5 and 6, the longest run is 1 to 3 and the current one 5 to 6, giving {2,
    // 3} on the 6th and still on the 7th. "Yesterday" is only an hour back, 23:00 to 0:00, yet
    // another day. Noon on 28 March to noon on the 29th is 23 hours, so runs have to be counted in
    // calendar days and not in spans of 24 hours.
    const Case cases[] = {
        {"none", {}, day(10), {0, 0}},
        {"today", {day(10, 1)}, day(10, 23), {1, 1}},
        {"yesterday", {day(9, 23)}, day(10, 0), {1, 1}},
        {"day before yesterday", {day(8)}, day(10), {0, 1}},
        {"gap, 6th is today", {day(1), day(2), day(3), day(5), day(6)}, day(6), {2, 3}},
        {"gap, 7th is today", {day(1), day(2), day(3), day(5), day(6)}, day(7), {2, 3}},
        {"same day twice", {day(4, 8), day(4, 20), day(5)}, day(20), {0, 2}},
        {"unsorted input", {day(6), day(1), day(5), day(3), day(2)}, day(6), {2, 3}},
        // Across the change to summer time on 29 March.
        {"over the clock change", {day(28), day(29), day(30)}, day(30), {3, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DictationStore::computeStreak(c.days, calendar, c.now), c.expected) << c.name;
    }
}

} // namespace
