// Tests of writing both activity files in one batch: the same bytes as two
// separate writes, permissions kept, and one file's failure not costing the
// other's write.
#include "OstrelMarkdownKit/AgentActivityFiles.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "HeldLock.h"
#include "TestSupport.h"

namespace {

using ostrel::AgentActivityFeed;
using ostrel::AgentActivityFiles;
using ostrel::AgentActivityLog;
using ostrel::platform::Calendar;
using ostrel::platform::Instant;
using ostrel::testing::at;
using ostrel::testing::readFile;
using ostrel::testing::TempDir;
using ostrel::testing::writeFile;

// Drives the two activity files, a JSON log of counts and a feed of one JSON entry per line,
// through their two steps: prepare, then write. Each test prepares a record and an append against
// a fresh temporary folder, hands them to writeTogether or write, and checks both the result field
// of the prepared objects and what is on disk. The two are checked together because a write can
// still turn a prepared result into a failure. Every call gets the same fixed calendar, so day
// keys do not depend on the machine's time zone.
const Calendar zone("Europe/Berlin");

// Tool and detail are fixed, so two entries made for the same instant compare equal and a loaded
// feed can be checked against entry(now).
AgentActivityFeed::Entry entry(Instant ts) {
    AgentActivityFeed::Entry e;
    e.ts = ts;
    e.tool = "search_meetings";
    e.detail = "pricing/plan";
    return e;
}

// Looks only at the folder's direct children. The leading dot tells temporaries from the real
// files and their locks: "agent-activity.json.lock" does not match, a name starting
// ".agent-activity" does.
bool leftoverTemporaries(const std::string& folder) {
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        std::string name = item.path().filename().string();
        // rfind with position 0 can match only at the start, so this is a prefix test.
        if (name.rfind(".agent-activity", 0) == 0) return true;
    }
    return false;
}

TEST(AgentActivityFiles, WritesTheSameFilesAsSeparateWritesAndKeepsTheirPermissions) {
    TempDir together;
    TempDir apart;
    const Instant now = at("2026-03-04T09:30:00Z");
    // Both files start with an older record, so the writes have to keep existing contents and not
    // merely create a file.
    const std::string oldLog = R"({"2026-03-01":{"read_meeting":2}})";
    const std::string oldFeed = R"({"tool":"read_meeting","triggered":false,"ts":"2026-03-01T08:00:00Z"})"
                                "\n";
    for (const TempDir* dir : {&together, &apart}) {
        writeFile(AgentActivityLog::fileURL(dir->path()), oldLog);
        writeFile(AgentActivityFeed::fileURL(dir->path()), oldFeed);
        // Narrower than the mode a new file usually gets, so a replacement that did not take over
        // the old mode would show in the stat check below.
        ASSERT_EQ(::chmod(AgentActivityLog::fileURL(dir->path()).c_str(), 0600), 0);
    }

    // The one-file calls fill the folder that serves as the reference. Both paths get the same
    // instant and calendar, so a timestamp cannot make the bytes differ.
    ASSERT_EQ(AgentActivityLog::recordCall("search_meetings", AgentActivityLog::fileURL(apart.path()), now, zone),
              AgentActivityLog::RecordResult::written);
    ASSERT_EQ(AgentActivityFeed::append(entry(now), apart.path(), now, zone), AgentActivityFeed::AppendResult::written);

    // The log is addressed by its file, the feed by its folder.
    AgentActivityLog::PreparedRecord record =
        AgentActivityLog::prepareCall("search_meetings", AgentActivityLog::fileURL(together.path()), now, zone);
    AgentActivityFeed::PreparedAppend append = AgentActivityFeed::prepareAppend(entry(now), together.path(), now, zone);
    AgentActivityFiles::writeTogether(&record, &append);
    EXPECT_EQ(record.result, AgentActivityLog::RecordResult::written);
    EXPECT_EQ(append.result, AgentActivityFeed::AppendResult::written);

    for (const char* name : {"agent-activity.json", "agent-activity-log.jsonl"})
        EXPECT_EQ(readFile(together / name), readFile(apart / name)) << name;
    struct stat st {};
    ASSERT_EQ(::stat(AgentActivityLog::fileURL(together.path()).c_str(), &st), 0);
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_FALSE(leftoverTemporaries(together.path()));
}

TEST(AgentActivityFiles, OneFileThatCannotTakeItsNameLeavesTheOtherWritten) {
    TempDir support;
    const Instant now = at("2026-03-04T09:30:00Z");
    AgentActivityLog::PreparedRecord record =
        AgentActivityLog::prepareCall("read_meeting", AgentActivityLog::fileURL(support.path()), now, zone);
    AgentActivityFeed::PreparedAppend append = AgentActivityFeed::prepareAppend(entry(now), support.path(), now, zone);
    // Already "written" although nothing is on disk yet: preparing sets the outcome that holds
    // unless the write itself fails.
    ASSERT_EQ(record.result, AgentActivityLog::RecordResult::written);
    // A folder with contents takes the log's place after it was read: no
    // rename can replace it.
    writeFile(AgentActivityLog::fileURL(support.path()) + "/kept", "x");

    AgentActivityFiles::writeTogether(&record, &append);
    EXPECT_EQ(record.result, AgentActivityLog::RecordResult::writeFailed);
    EXPECT_EQ(append.result, AgentActivityFeed::AppendResult::written);
    // Exactly one entry: the feed was new, and the log's failure neither stopped the append nor
    // made it run twice.
    EXPECT_EQ(AgentActivityFeed::load(support.path()), std::vector<AgentActivityFeed::Entry>{entry(now)});
    EXPECT_EQ(readFile(AgentActivityLog::fileURL(support.path()) + "/kept"), "x");
    // The temporary must go on the failing path too, where no rename used it up.
    EXPECT_FALSE(leftoverTemporaries(support.path()));

    // Results already decided are left as they are and nothing is written.
    AgentActivityFeed::PreparedAppend unreadable;
    unreadable.result = AgentActivityFeed::AppendResult::unreadable;
    unreadable.fileURL = AgentActivityFeed::fileURL(support.path());
    // Not a feed entry, so if it were written the load below would no longer give the one entry.
    unreadable.contents = "changed\n";
    // Either file may be absent from a batch: a null pointer stands for nothing to write.
    AgentActivityFiles::writeTogether(nullptr, &unreadable);
    EXPECT_EQ(unreadable.result, AgentActivityFeed::AppendResult::unreadable);
    EXPECT_EQ(AgentActivityFeed::load(support.path()), std::vector<AgentActivityFeed::Entry>{entry(now)});
}

// A server stopped while it held a lock, or a program that keeps the support
// folder: the record that meets it is skipped within its wait, the files stay
// as they were, and what was not held is written as usual.
TEST(AgentActivityFiles, AHolderThatNeverLetsGoCostsOnlyItsOwnRecordAndABoundedWait) {
    using ostrel::testing::HeldLock;
    using Log = AgentActivityLog::RecordResult;
    using Feed = AgentActivityFeed::AppendResult;
    const Instant now = at("2026-03-04T09:30:00Z");
    const std::string oldLog = R"({"2026-03-01":{"read_meeting":2}})";
    const std::string oldFeed = R"({"tool":"read_meeting","triggered":false,"ts":"2026-03-01T08:00:00Z"})"
                                "\n";
    // One situation: what is held, the result expected of each file, and the time limit for both
    // together.
    struct Row {
        const char* what;
        std::string held; // relative to the support folder; "." is the folder itself
        Log log;
        Feed feed;
        double wait; // seconds the two writes may take at most
    };
    // Taken from the constants in use, so the limits below follow when a wait is changed.
    const double lockWait = std::chrono::duration<double>(AgentActivityLog::lockWait).count();
    const double folderWait = std::chrono::duration<double>(AgentActivityFiles::folderWait).count();
    // The slack lets a loaded machine be slow and stays far below the cap a
    // live holder would be waited for.
    const double slack = 1.0;
    // Without this gap a run that waited out the whole cap could still pass the time check.
    ASSERT_LT(lockWait + slack, std::chrono::duration<double>(AgentActivityLog::lockCap).count());
    // A held lock delays one of the two records, so its limit has one wait. The held folder is met
    // by both writes in turn, so its limit has two.
    const Row rows[] = {
        {"nothing held", "", Log::written, Feed::written, slack},
        {"the count's lock held", "agent-activity.json.lock", Log::locked, Feed::written, lockWait + slack},
        {"the feed's lock held", "agent-activity-log.jsonl.lock", Log::written, Feed::locked, lockWait + slack},
        {"the support folder held", ".", Log::folderHeld, Feed::folderHeld, 2 * folderWait + slack},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempDir support;
        writeFile(AgentActivityLog::fileURL(support.path()), oldLog);
        writeFile(AgentActivityFeed::fileURL(support.path()), oldFeed);
        // Empty for the row that holds nothing. Declared after the folder, so a failed assertion
        // that leaves the test early still releases the lock before the folder is destroyed.
        std::optional<HeldLock> holder;
        if (!row.held.empty()) {
            holder.emplace(support / row.held, row.held == "." ? HeldLock::Kind::folder : HeldLock::Kind::file);
            // If the lock were not really held, the writes would succeed and the row would fail
            // for a misleading reason.
            ASSERT_TRUE(holder->held());
        }
        // The steady clock does not jump when the system time is set. It starts before the first
        // prepare, so a wait counts whichever step it falls in.
        const auto started = std::chrono::steady_clock::now();
        AgentActivityLog::PreparedRecord record =
            AgentActivityLog::prepareCall("read_meeting", AgentActivityLog::fileURL(support.path()), now, zone);
        AgentActivityFiles::write(record);
        AgentActivityFeed::PreparedAppend append =
            AgentActivityFeed::prepareAppend(entry(now), support.path(), now, zone);
        AgentActivityFiles::write(append);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

        EXPECT_EQ(record.result, row.log);
        EXPECT_EQ(append.result, row.feed);
        EXPECT_LT(seconds, row.wait);
        // The file keeps its old bytes exactly when its result is not "written". With the count's
        // lock held, the log must equal oldLog while the feed must differ from oldFeed.
        EXPECT_EQ(readFile(AgentActivityLog::fileURL(support.path())) == oldLog, row.log != Log::written);
        EXPECT_EQ(readFile(AgentActivityFeed::fileURL(support.path())) == oldFeed, row.feed != Feed::written);
        holder.reset();
        EXPECT_FALSE(leftoverTemporaries(support.path()));
    }
}

} // namespace
