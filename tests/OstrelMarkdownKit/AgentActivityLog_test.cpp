// Tests of the agent activity log: local day keys, pruning, totals, the file
// written by recordCall, and records from two processes at once.
#include "OstrelMarkdownKit/AgentActivityLog.h"

#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "OstrelPlatform/Json.h"
#include "TestSupport.h"
#include "TwoProcesses.h"

namespace {

using ostrel::AgentActivityLog;
using Log = ostrel::AgentActivityLog::Log;
using ostrel::platform::Calendar;
using ostrel::platform::Instant;
using ostrel::testing::readFile;
using ostrel::testing::TempDir;
using ostrel::testing::writeFile;

using ostrel::testing::at;

// Checks the log from the inside out: first the functions that work on a log in memory, a map from
// day key to tool to count, then recordCall, which applies them to a file, and last two processes
// sharing one file. File tests compare exact bytes where the format matters and go through load
// where only the counts do. The fixed zone puts local midnight at 23:00 UTC on the March dates
// used, which the pairs of instants around that hour rely on.
const Calendar logZone("Europe/Berlin");

TEST(AgentActivityLog, DayKeysFollowTheLocalCalendar) {
    // 23:59:59 in Berlin; the next line is one second later and already the following day there,
    // while UTC stays on the 5th.
    EXPECT_EQ(AgentActivityLog::dayKey(at("2026-03-05T22:59:59Z"), logZone), "2026-03-05");
    EXPECT_EQ(AgentActivityLog::dayKey(at("2026-03-05T23:00:00Z"), logZone), "2026-03-06");
    EXPECT_EQ(AgentActivityLog::dayKey(at("2026-03-05T23:00:00Z"), Calendar::utc()), "2026-03-05");
    // The year is padded to four digits, which keeps the order of keys as text the same as the
    // order of days.
    EXPECT_EQ(AgentActivityLog::dayKey(at("0999-01-02T12:00:00Z"), Calendar::utc()), "0999-01-02");
}

TEST(AgentActivityLog, BumpedCountsUp) {
    // A day or tool not yet in the log starts from zero, so an empty log is a valid start.
    Log log = AgentActivityLog::bumped({}, "search_meetings", "2026-03-05");
    log = AgentActivityLog::bumped(log, "search_meetings", "2026-03-05");
    log = AgentActivityLog::bumped(log, "read_meeting", "2026-03-05");
    log = AgentActivityLog::bumped(log, "read_meeting", "2026-03-06");
    EXPECT_EQ(log, (Log{{"2026-03-05", {{"search_meetings", 2}, {"read_meeting", 1}}},
                        {"2026-03-06", {{"read_meeting", 1}}}}));
}

TEST(AgentActivityLog, PrunedKeepsTheCutoffDayAndNonDateKeysAfterIt) {
    // The cutoff is 60 days before the local day: from 5 March back to 4 January. Keys behave as
    // text here: "Z-not-a-date" sorts after the cutoff and stays, "1999-12-31" sorts before it and
    // goes.
    Log log = {{"2026-01-03", {{"a", 1}}},
               {"2026-01-04", {{"a", 2}}},
               {"2026-03-05", {{"a", 3}}},
               {"Z-not-a-date", {{"a", 4}}},
               {"1999-12-31", {{"a", 5}}}};
    Log kept = AgentActivityLog::pruned(log, at("2026-03-05T12:00:00Z"), logZone);
    EXPECT_EQ(kept, (Log{{"2026-01-04", {{"a", 2}}}, {"2026-03-05", {{"a", 3}}}, {"Z-not-a-date", {{"a", 4}}}}));
}

TEST(AgentActivityLog, TotalCallsOverWindows) {
    // The counts differ in size so that a total shows which days went into it. The 1000 lies on
    // the day after now and must never appear.
    Log log = {{"2026-02-27", {{"search_meetings", 100}}},
               {"2026-02-28", {{"search_meetings", 10}}},
               {"2026-03-04", {{"search_meetings", 2}, {"read_meeting", 1}}},
               {"2026-03-05", {{"search_meetings", 3}, {"list_participants", 4}}},
               {"2026-03-06", {{"search_meetings", 1000}}}};
    Instant now = at("2026-03-05T10:00:00Z");
    struct Case {
        int days;
        int64_t total;
    };
    // The window includes today: 1 day gives 3 + 4 = 7, and 2 days add the 4th's 3 to make 10. Six
    // days reach back to 28 February for 20, seven to the 27th for 120. Zero or a negative number
    // of days gives 0.
    const Case cases[] = {{-1, 0}, {0, 0}, {1, 7}, {2, 10}, {5, 10}, {6, 20}, {7, 120}, {8, 120}};
    for (const Case& c : cases) {
        EXPECT_EQ(AgentActivityLog::totalCalls(log, c.days, now, logZone), c.total) << c.days;
    }
    auto searches = [](const std::string& tool) { return tool == "search_meetings"; };
    // Only the searches of the 4th and 5th: 2 + 3.
    EXPECT_EQ(AgentActivityLog::totalCalls(log, 2, now, logZone, searches), 5);
    EXPECT_EQ(AgentActivityLog::totalCalls(log, 0, now, logZone, searches), 0);
}

// The test framework builds a new fixture for each test, so each starts with an empty folder of
// its own.
class LogInSupportDir : public ::testing::Test {
protected:
    TempDir dir;
    // Members are initialised in order of declaration, so the folder has to stand above the path
    // made from it.
    std::string file = AgentActivityLog::fileURL(dir.path());
};

TEST_F(LogInSupportDir, FirstCallCreatesTheFileAndCallsEitherSideOfMidnightCountApart) {
    EXPECT_EQ(file, dir / "agent-activity.json");
    EXPECT_EQ(AgentActivityLog::recordCall("search_meetings", file, at("2026-03-05T22:59:00Z"), logZone),
              AgentActivityLog::RecordResult::written);
    EXPECT_EQ(readFile(file), "{\"2026-03-05\":{\"search_meetings\":1}}");
    // Two minutes after the first call, but 00:01 in Berlin, so it opens a new day instead of
    // raising the first count to 2.
    AgentActivityLog::recordCall("search_meetings", file, at("2026-03-05T23:01:00Z"), logZone);
    AgentActivityLog::recordCall("read_meeting", file, at("2026-03-05T23:02:00Z"), logZone);
    EXPECT_EQ(AgentActivityLog::load(file), (Log{{"2026-03-05", {{"search_meetings", 1}}},
                                                 {"2026-03-06", {{"read_meeting", 1}, {"search_meetings", 1}}}}));
    std::string written = readFile(file);
    EXPECT_EQ(written.find('\n'), std::string::npos);
    // No tool name here holds a blank, so one could come only from the layout of the JSON.
    EXPECT_EQ(written.find(' '), std::string::npos);
}

TEST_F(LogInSupportDir, RecordPrunesOldDays) {
    // Blanks and a line break are accepted on reading, though the log is written without them.
    writeFile(file, "{ \"2026-01-03\": {\"a\": 1},\n \"2026-01-04\": {\"a\": 2}, \"2026-03-05\": {\"b\": 3} }");
    AgentActivityLog::recordCall("b", file, at("2026-03-05T12:00:00Z"), logZone);
    EXPECT_EQ(AgentActivityLog::load(file), (Log{{"2026-01-04", {{"a", 2}}}, {"2026-03-05", {{"b", 4}}}}));
}

TEST_F(LogInSupportDir, ALogThatDoesNotDecodeStartsAfresh) {
    // Broken in different ways: no JSON, a fraction or a string as a count, a number in place of a
    // day, an array at the top, and a valid log followed by a byte that is not UTF-8.
    const char* broken[] = {
        "not json", "{\"2026-03-05\":{\"a\":1.5}}",  "{\"2026-03-05\":{\"a\":\"1\"}}", "{\"2026-03-05\":3}",
        "[1]",      "{\"2026-03-05\":{\"a\":1}}\xff"};
    for (const char* contents : broken) {
        writeFile(file, contents);
        EXPECT_TRUE(AgentActivityLog::load(file).empty()) << contents;
        EXPECT_EQ(AgentActivityLog::recordCall("a", file, at("2026-03-05T12:00:00Z"), logZone),
                  AgentActivityLog::RecordResult::written);
        // A count of 1 shows nothing was salvaged: keeping the valid part of the last text would
        // have given 2.
        EXPECT_EQ(readFile(file), "{\"2026-03-05\":{\"a\":1}}") << contents;
    }
}

TEST_F(LogInSupportDir, SlashesAreEscapedAndReadBack) {
    AgentActivityLog::recordCall("tools/call", file, at("2026-03-05T12:00:00Z"), logZone);
    // The file holds a backslash before the slash, an escape JSON allows, and decoding gives the
    // plain name back.
    EXPECT_EQ(readFile(file), "{\"2026-03-05\":{\"tools\\/call\":1}}");
    EXPECT_EQ(AgentActivityLog::load(file), (Log{{"2026-03-05", {{"tools/call", 1}}}}));
}

TEST_F(LogInSupportDir, NoFolderCreatesNothing) {
    std::string absent = dir / "Ostrel/agent-activity.json";
    EXPECT_EQ(AgentActivityLog::recordCall("a", absent, at("2026-03-05T12:00:00Z"), logZone),
              AgentActivityLog::RecordResult::writeFailed);
    // The missing parent folder is not created on the way to the failure.
    EXPECT_FALSE(ostrel::platform::files().exists(dir / "Ostrel"));
    EXPECT_TRUE(AgentActivityLog::load(absent).empty());
}

TEST_F(LogInSupportDir, AnUnreadableLogIsNeverReplaced) {
    // A folder in the log's place cannot be read, even by root.
    ASSERT_EQ(::mkdir(file.c_str(), 0700), 0);
    // A log that cannot be read may still hold counts, so unlike one that does not decode it is
    // not started afresh.
    EXPECT_EQ(AgentActivityLog::recordCall("a", file, at("2026-03-05T12:00:00Z"), logZone),
              AgentActivityLog::RecordResult::unreadable);
    EXPECT_TRUE(ostrel::platform::files().isDirectory(file));
    // Succeeds only on an empty folder, so it also shows that nothing was put inside, and it frees
    // the name for the file below.
    ASSERT_EQ(::rmdir(file.c_str()), 0);

    if (::geteuid() == 0) return; // root reads files without read permission
    writeFile(file, "{\"2026-03-05\":{\"a\":41}}");
    // Replacing a file by rename needs rights on its folder, not on the file, so mode 0 alone
    // would not protect it: the failed read has to stop the record.
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    EXPECT_EQ(AgentActivityLog::recordCall("a", file, at("2026-03-05T12:00:00Z"), logZone),
              AgentActivityLog::RecordResult::unreadable);
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(readFile(file), "{\"2026-03-05\":{\"a\":41}}");
}

TEST_F(LogInSupportDir, TwoProcessesRecordingAtOnceLoseNoCount) {
    constexpr int perProcess = 150;
    Instant now = at("2026-03-05T12:00:00Z");
    auto recordMany = [&](const std::string& tool) {
        for (int i = 0; i < perProcess; ++i) {
            // A failed expectation in another process would not be counted in this one, so failure
            // is handed back as the return value.
            if (AgentActivityLog::recordCall(tool, file, now, logZone) != AgentActivityLog::RecordResult::written) {
                return false;
            }
            // Both processes raise this same count. If both read 7 before either wrote, both would
            // write 8 and one call would be lost.
            AgentActivityLog::recordCall("shared", file, now, logZone);
        }
        return true;
    };
    ASSERT_TRUE(ostrel::testing::runInTwoProcesses(recordMany));
    // Each process's own tool must reach 150 and the shared one 300, so a call lost in either
    // process shows up.
    EXPECT_EQ(AgentActivityLog::load(file),
              (Log{{"2026-03-05", {{"child", perProcess}, {"parent", perProcess}, {"shared", 2 * perProcess}}}}));
}

} // namespace
