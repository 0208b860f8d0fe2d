// Tests of the meetings and dictations commands through the built program,
// against a database made by the store's own writes: missing database,
// limits, not found, the payloads, and update-notes from standard input and
// from a file with the data-changed signal seen on a private bus.
#include "OstrelCLI/MeetingsCommand.h"

#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "CLITestSupport.h"
#include "OstrelCore/DictationStore.h"
#include "OstrelPlatform/ReadBounds.h"
#include "OstrelPlatform/Time.h"

namespace {

using ostrel::DictationStore;
using ostrel::platform::Instant;
using ostrel::testing::CLIHome;

// Three meetings (the second in a folder, with an event and audio paths)
// and two dictations.
std::string makeDatabase(const CLIHome& home) {
    std::string path = home.path("data/ostrel.db");
    // The store opens the file and the migration creates its tables, so both must come before the
    // first insert.
    DictationStore store(path);
    store.migrateIfNeeded();
    // Everything is dated from one fixed instant. The meetings start a day apart and the
    // dictations a minute apart, which gives the newest-first lists a certain order.
    Instant start{1765800000};
    // These notes are nothing but white space, which the list reports as missing.
    store.insertMeeting("Kickoff", std::nullopt, start, start.advanced(1800), "Me: hello", "   \n  ", std::nullopt,
                        std::nullopt);
    // The raw transcript heading stands on the second line, below other text, and the notes still
    // count as the fallback. This meeting lasts 90000 - 86400 = 3600 seconds.
    store.insertMeeting("Pricing / review", std::string("EVT-1"), start.advanced(86400), start.advanced(90000),
                        "A: one two three", "Summary\n## Raw Transcript\n...", std::string("/a/mic.m4a"),
                        std::string("/a/sys.m4a"));
    store.insertMeeting("Retro", std::nullopt, start.advanced(172800), start.advanced(176400), "B: four",
                        "# Notes\n- did things", std::nullopt, std::nullopt);
    int64_t folder = store.createFolder("Clients");
    // The id 2 relies on a new database numbering its rows from 1 in the order of the inserts.
    // Adding a meeting above would shift it, and the tests that use fixed ids with it.
    store.moveMeeting(2, folder);
    store.insertDictation("dear team", 4.5, "com.mail", start, start.advanced(4.5));
    store.insertDictation("second note here", 2, "com.notes", start.advanced(60), start.advanced(62));
    return path;
}

TEST(MeetingsCommand, WithoutADatabase) {
    CLIHome home;
    std::string missing = home.path("none/ostrel.db");
    // Both groups must treat a missing database alike, so each check runs for both and names the
    // group when it fails.
    for (const char* group : {"meetings", "dictations"}) {
        // Listing without a database succeeds with an empty array, and the warning is what tells
        // this apart from a database without rows.
        auto list = home.run({group, "list", "--db-path", missing});
        EXPECT_EQ(list.status, 0) << group;
        auto envelope = list.envelope();
        EXPECT_EQ(envelope["data"], nlohmann::json::array());
        EXPECT_EQ(envelope["meta"]["warnings"], nlohmann::json({"No Ostrel database exists at the resolved path."}));
        EXPECT_EQ(envelope["meta"]["dbPath"], missing);

        // The limit is checked before the database is looked for: the same missing path now gives
        // status 4 and not the warning.
        auto limit = home.run({group, "list", "--limit", "0", "--db-path", missing});
        EXPECT_EQ(limit.status, 4) << group;
        EXPECT_EQ(limit.envelope()["error"]["message"], "--limit must be greater than zero.");
        EXPECT_EQ(limit.envelope()["error"]["fix"], "Pass a positive integer such as --limit 10.");

        // A single record cannot be answered with an empty result, so here the missing database is
        // an error with a status of its own, 5.
        auto get = home.run({group, "get", "1", "--db-path", missing});
        EXPECT_EQ(get.status, 5) << group;
        EXPECT_EQ(get.envelope()["error"]["code"], "database_unavailable");
        // The error went to standard output as an envelope, so standard error stays empty.
        EXPECT_EQ(get.err, "");
    }
    // Standard input is not read: the notes would have been "x".
    auto update = home.run({"meetings", "update-notes", "1", "--stdin", "--db-path", missing}, "x");
    EXPECT_EQ(update.status, 5);
    auto failure = update.envelope();
    // A failure echoes the whole command line as it was started, program path included, whereas a
    // success carries a fixed name such as "ostrel-cli meetings get".
    EXPECT_EQ(failure["command"],
              ostrel::testing::cliBinary() + " meetings update-notes 1 --stdin --db-path " + missing);
    // The failure envelope leaves the path empty although --db-path was given; the path can still
    // be read in the echoed command.
    EXPECT_EQ(failure["meta"]["dbPath"], "");
    EXPECT_EQ(failure["meta"]["warnings"], nlohmann::json::array());
    EXPECT_EQ(failure["error"]["fix"],
              "Launch Ostrel once or pass --db-path/--support-dir to point at the correct data directory.");
    EXPECT_FALSE(std::filesystem::exists(missing)) << "never created";
}

TEST(MeetingsCommand, ListsAndGetsStoredRecords) {
    CLIHome home;
    std::string db = makeDatabase(home);

    auto list = home.run({"meetings", "list", "--db-path", db});
    ASSERT_EQ(list.status, 0) << list.err;
    auto rows = list.envelope()["data"];
    ASSERT_EQ(rows.size(), 3u);
    // The newest meeting comes first, so row 0 is the last one inserted and row 2 is the first.
    EXPECT_EQ(rows[0]["id"], 3);
    EXPECT_EQ(rows[2]["id"], 1);
    EXPECT_EQ(rows[0]["notesState"], "structured_notes");
    EXPECT_EQ(rows[1]["notesState"], "raw_transcript_fallback");
    EXPECT_EQ(rows[2]["notesState"], "missing");
    EXPECT_EQ(rows[1]["folderID"], 1);
    // A meeting outside any folder has no folderID key at all, not one set to null.
    EXPECT_FALSE(rows[0].contains("folderID"));
    EXPECT_EQ(rows[2]["durationSeconds"], 1800);
    EXPECT_EQ(list.envelope()["meta"]["warnings"], nlohmann::json::array());

    EXPECT_EQ(home.run({"meetings", "list", "--limit", "1", "--db-path", db}).envelope()["data"].size(), 1u);
    EXPECT_EQ(home.run({"meetings", "list", "--folder-id", "1", "--db-path", db}).envelope()["data"][0]["id"], 2);
    // An unknown folder gives an empty list without a warning, unlike a missing database.
    auto none = home.run({"meetings", "list", "--folder-id", "999", "--db-path", db});
    EXPECT_EQ(none.envelope()["data"], nlohmann::json::array());
    EXPECT_EQ(none.envelope()["meta"]["warnings"], nlohmann::json::array());

    // Here the database is found through its directory: "data" plus the file name ostrel.db is the
    // path makeDatabase used.
    auto get = home.run({"meetings", "get", "2", "--support-dir", home.path("data")});
    ASSERT_EQ(get.status, 0) << get.err;
    auto meeting = get.envelope()["data"];
    EXPECT_EQ(get.envelope()["command"], "ostrel-cli meetings get");
    EXPECT_EQ(meeting["title"], "Pricing / review");
    // The raw output is searched because parsing turns the escaped slash back into a plain one, as
    // the title check above it shows.
    EXPECT_NE(get.out.find("Pricing \\/ review"), std::string::npos);
    EXPECT_EQ(meeting["calendarEventID"], "EVT-1");
    EXPECT_EQ(meeting["micAudioPath"], "/a/mic.m4a");
    EXPECT_EQ(meeting["systemAudioPath"], "/a/sys.m4a");
    EXPECT_EQ(meeting["rawTranscript"], "A: one two three");
    EXPECT_EQ(meeting["formattedNotes"], "Summary\n## Raw Transcript\n...");
    // Meeting 1 has none of the optional values, so it shows that each such key is left out when
    // there is nothing to say.
    auto plain = home.run({"meetings", "get", "1", "--db-path", db}).envelope()["data"];
    for (const char* key : {"folderID", "calendarEventID", "micAudioPath", "systemAudioPath"}) {
        EXPECT_FALSE(plain.contains(key)) << key;
    }

    // The database exists but the row does not, which gives status 3 and not the 5 of a missing
    // database.
    auto missing = home.run({"meetings", "get", "7", "--db-path", db});
    EXPECT_EQ(missing.status, 3);
    EXPECT_EQ(missing.envelope()["error"]["code"], "not_found");
    EXPECT_EQ(missing.envelope()["error"]["message"], "No meeting exists with id 7.");
    EXPECT_EQ(missing.envelope()["error"]["fix"], "Run `ostrel-cli meetings list` to find a valid ID.");

    auto dictations = home.run({"dictations", "list", "--db-path", db}).envelope()["data"];
    ASSERT_EQ(dictations.size(), 2u);
    EXPECT_EQ(dictations[0]["id"], 2);
    EXPECT_EQ(dictations[0]["appContext"], "com.notes");
    // The list leaves the dictated text out; it takes a get to read it.
    EXPECT_FALSE(dictations[0].contains("rawText"));
    auto dictation = home.run({"dictations", "get", "1", "--db-path", db});
    EXPECT_EQ(dictation.envelope()["data"]["rawText"], "dear team");
    EXPECT_EQ(dictation.envelope()["data"]["durationSeconds"], 4.5);
    auto gone = home.run({"dictations", "get", "9", "--db-path", db});
    EXPECT_EQ(gone.status, 3);
    EXPECT_EQ(gone.envelope()["error"]["message"], "No dictation exists with id 9.");
}

TEST(MeetingsCommand, InfiniteStoredDurationFailsInsteadOfPassing) {
    CLIHome home;
    std::string db = makeDatabase(home);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    // The literal is too large for a double, so SQLite stores infinity, a value that JSON has no
    // way to write.
    ASSERT_EQ(sqlite3_exec(raw, "UPDATE meetings SET duration_seconds = 9e999 WHERE id = 1", nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The test's own connection is closed before the program opens the same file.
    sqlite3_close(raw);
    auto run = home.run({"meetings", "get", "1", "--db-path", db});
    EXPECT_EQ(run.status, 1);
    // Nothing at all may reach standard output, so the payload has to be encoded in full before
    // the first byte is printed.
    EXPECT_EQ(run.out, "");
    // A reverse search limited to position 0 is a test for a prefix.
    EXPECT_EQ(run.err.rfind("Failed to encode JSON output: ", 0), 0u) << run.err;
}

// A trigger that deletes the row on update: the new notes were written, but
// the meeting cannot be reloaded.
TEST(MeetingsCommand, AMeetingGoneAfterTheUpdateIsADatabaseError) {
    CLIHome home;
    std::string db = makeDatabase(home);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    // The trigger fires within the update statement itself. The update therefore succeeds, and the
    // row is already gone when the command reads it back.
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TRIGGER vanish AFTER UPDATE OF formatted_notes ON meetings "
                           "BEGIN DELETE FROM meetings WHERE id = NEW.id; END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(raw);
    sqlite3_close(raw);
    auto run = home.run({"meetings", "update-notes", "1", "--stdin", "--db-path", db}, "# New");
    // Status 6 keeps this case apart from a meeting that was never there, 3, and from a missing
    // database, 5.
    EXPECT_EQ(run.status, 6);
    EXPECT_EQ(run.err, "");
    auto error = run.envelope()["error"];
    // The whole object is compared, so an added fix would fail the test.
    EXPECT_EQ(error, nlohmann::json({{"code", "database_error"},
                                     {"message", "The meeting was updated but could not be reloaded."}}))
        << "no fix";
}

TEST(MeetingsCommand, UpdateNotesFromStandardInputAndFile) {
    ostrel::testing::PrivateSessionBus bus;
    // The signal can be observed only with a bus daemon, so without one the whole test is skipped,
    // including the checks that need no bus.
    if (!bus.available()) GTEST_SKIP() << "dbus-daemon is not installed";
    CLIHome home;
    std::string db = makeDatabase(home);
    // The listener must be on the bus before the update is sent, because a signal is not kept for
    // those who join later.
    ostrel::testing::FakeApp app(bus.address(), home.supportDir(), home.path(""));

    // Notes of white space alone count as empty and are refused as invalid input, the same kind of
    // text that the list calls missing.
    auto blank = home.run({"meetings", "update-notes", "3", "--stdin", "--db-path", db}, " \n\t\n");
    EXPECT_EQ(blank.status, 4);
    EXPECT_EQ(blank.envelope()["error"]["message"], "Meeting notes cannot be empty.");
    EXPECT_EQ(home.run({"meetings", "update-notes", "8", "--stdin", "--db-path", db}, "x").status, 3);

    // Bytes that are not UTF-8 are refused, as --file refuses them, and nothing is stored.
    const std::string before = DictationStore(db).meeting(3)->formattedNotes;
    for (const char* given : {"--stdin", "--file"}) {
        const std::string notInText = "\n# Heading\xff line\n";
        ostrel::testing::writeFile(home.path("bad.md"), notInText);
        std::vector<std::string> arguments{"meetings", "update-notes", "3", given};
        // The file is named without a directory although it was written under the home, so the
        // command has to run with the home as its working directory.
        if (std::string(given) == "--file") arguments.push_back("bad.md");
        arguments.insert(arguments.end(), {"--db-path", db});
        auto refused = home.run(arguments, notInText);
        // Undecodable input ends with status 1 and a plain message on standard error, with no
        // envelope on standard output.
        EXPECT_EQ(refused.status, 1) << given;
        EXPECT_EQ(refused.out, "") << given;
        EXPECT_NE(refused.err.find("not valid UTF-8 text"), std::string::npos) << given << ": " << refused.err;
        EXPECT_EQ(DictationStore(db).meeting(3)->formattedNotes, before) << given;
    }

    std::string body = "\n# Heading line\n";
    // This run is given the address of the bus; the runs before it were not.
    auto updated = home.run({"meetings", "update-notes", "3", "--stdin", "--db-path", db}, body, {}, bus.address());
    ASSERT_EQ(updated.status, 0) << updated.err;
    auto data = updated.envelope()["data"];
    EXPECT_EQ(updated.envelope()["command"], "ostrel-cli meetings update-notes");
    EXPECT_EQ(data["formattedNotes"], "\n# Heading line\n") << "line breaks kept";
    EXPECT_EQ(data["notesState"], "structured_notes");
    // The store is opened anew, so this reads what is in the file and not what the command
    // printed.
    EXPECT_EQ(DictationStore(db).meeting(3)->formattedNotes, "\n# Heading line\n");

    auto lines = app.log(1);
    // Exactly one line is expected: one successful update sends one signal.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "com.ostrel.dataChanged\t-");

    // The heading is written with a small t here and a capital T in makeDatabase, and both make
    // the notes a fallback.
    ostrel::testing::writeFile(home.path("notes.md"), "## Raw transcript\nfrom a file");
    auto fromFile = home.run({"meetings", "update-notes", "1", "--file", "notes.md", "--db-path", db});
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(fromFile.envelope()["data"]["notesState"], "raw_transcript_fallback");

    // A file that cannot be read is reported on standard error with status 1, and the meeting
    // keeps its notes.
    auto missingFile = home.run({"meetings", "update-notes", "2", "--file", "missing.md", "--db-path", db});
    EXPECT_EQ(missingFile.status, 1);
    EXPECT_EQ(missingFile.out, "");
    EXPECT_EQ(missingFile.err.rfind("Error: ", 0), 0u) << missingFile.err;
    EXPECT_EQ(DictationStore(db).meeting(2)->formattedNotes, "Summary\n## Raw Transcript\n...") << "unchanged";
}

// Standard input is bounded as a notes file the user names: a pipe that
// carries more is read no further, refused, and nothing is stored. The
// input streams from a child, so neither side holds it all.
TEST(MeetingsCommand, UpdateNotesRefusesStandardInputPastItsBound) {
    CLIHome home;
    const std::string db = makeDatabase(home);
    const std::string before = DictationStore(db).meeting(3)->formattedNotes;
    // Bash takes the first argument after the script as $0, here the program, then the byte count
    // as $1 and the database as $2. The count is one byte over the bound, the smallest input that
    // must be refused. A pipeline's status is that of its last command, so the writers being cut
    // off does not affect it.
    const auto run = ostrel::testing::runProgram(
        "/bin/bash",
        {"-c", "yes 'a line of the notes' | head -c \"$1\" | \"$0\" meetings update-notes 3 --stdin --db-path \"$2\"",
         ostrel::testing::cliBinary(), std::to_string(ostrel::platform::readBound::namedText + 1), db},
        home.environment());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "");
    // The message sets this refusal apart from other failures that also end with status 1.
    EXPECT_NE(run.err.find("Standard input could not be read."), std::string::npos) << run.err;
    EXPECT_EQ(DictationStore(db).meeting(3)->formattedNotes, before);
}

} // namespace

namespace {

// The demo's recipe must stay readable by the store and the commands.
TEST(MeetingsCommand, DemoRecipeLoads) {
    CLIHome home;
    const std::string support = ostrel::testing::sourceDir() + "/examples/support/";
    const std::string schema = ostrel::testing::readFile(support + "schema.sql");
    const std::string rows = ostrel::testing::readFile(support + "demo-rows.sql");
    // An empty script would run without an error, so both texts are checked first and the failure
    // then points at the file.
    ASSERT_FALSE(schema.empty());
    ASSERT_FALSE(rows.empty());
    // The schema comes first because the rows need its tables.
    const std::string sql = schema + rows;
    std::string db = home.path("demo/ostrel.db");
    // SQLite creates the database file but not the directory that holds it.
    std::filesystem::create_directories(home.path("demo"));
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    // Execution stops at the first failing statement, and the message printed is for that one.
    ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close(raw);
    // The file was named ostrel.db, so naming its directory is enough for the commands to find it.
    auto meetings = home.run({"meetings", "list", "--support-dir", home.path("demo")});
    ASSERT_EQ(meetings.status, 0) << meetings.err;
    EXPECT_EQ(meetings.envelope()["data"].size(), 3u);
    EXPECT_EQ(home.run({"meetings", "get", "2", "--support-dir", home.path("demo")}).status, 0);
    EXPECT_EQ(home.run({"dictations", "list", "--support-dir", home.path("demo")}).envelope()["data"].size(), 2u);
    auto config = nlohmann::json::parse(
        ostrel::testing::readFile(ostrel::testing::sourceDir() + "/examples/support/config.json"));
    // The placeholder must stay in the stored file. Saving a real path in its place would fail
    // here.
    EXPECT_EQ(config["output_folder_display_path"], "@EXAMPLES_DIR@/transcripts");
}

} // namespace
