// A folder import writes its new files in batched steps: names that a step
// will publish are taken for later sources, nothing but finished files ever
// stands under a real name, a name lost to another program between staging
// and publishing gives the outcome the file now there calls for, and an
// interrupted or killed run leaves no temporary behind for good.
#include "OstrelMarkdownKit/TranscriptImportRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "OstrelPlatform/Interruption.h"
#include "OstrelPlatform/OpenFolder.h"
#include "OstrelPlatform/StagedWrites.h"
#include "TestSupport.h"

namespace ostrel {
namespace {

using Runner = TranscriptImportRunner;
using Outcome = Runner::Outcome;
using Format = TranscriptImport::Format;

const char* const kCallVTT =
    "WEBVTT\n\n00:01.000 --> 00:02.000\n<v Ann>Hello there</v>\n\n"
    "00:02.000 --> 00:03.000\n<v Bob>Hi Ann</v>\n";
const char* const kSRT =
    "1\n00:00:01,000 --> 00:00:02,000\nAnn: Hello there\n\n"
    "2\n00:00:02,000 --> 00:00:03,000\nBob: Hi Ann\n";

// Every name in the folder, hidden ones included.
std::vector<std::string> everything(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(TranscriptImportBatch, PendingNamesAreTakenUnlessTheyNameTheSource) {
    testing::TempDir dir;
    // Two sources whose first names collide, and a third with the first's file name.
    testing::writeFile(dir / "in/a/call.srt", kSRT);
    testing::writeFile(dir / "in/b/call.vtt", kCallVTT);
    testing::writeFile(dir / "in/c/call.srt", kSRT);
    auto outcomes = Runner::importFolder(dir / "in", dir / "out", "Memory");
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].outcome, Outcome::imported(dir / "out/call.md", Format::srt, 2));
    EXPECT_EQ(outcomes[1].outcome, Outcome::imported(dir / "out/call (imported 2).md", Format::webVTT, 2));
    EXPECT_EQ(outcomes[2].outcome, Outcome::alreadyImported(dir / "out/call.md"));
    // No temporary is left behind, and each file holds its own source's text.
    EXPECT_EQ(everything(dir / "out"), (std::vector<std::string>{"call (imported 2).md", "call.md"}));
    EXPECT_NE(testing::readFile(dir / "out/call.md").find("imported_from: call.srt\n"), std::string::npos);
    EXPECT_NE(testing::readFile(dir / "out/call (imported 2).md").find("imported_from: call.vtt\n"), std::string::npos);

    // A second run over the same folder writes nothing.
    auto again = Runner::importFolder(dir / "in", dir / "out", "Memory");
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[1].outcome, Outcome::alreadyImported(dir / "out/call (imported 2).md"));
    EXPECT_EQ(everything(dir / "out"), (std::vector<std::string>{"call (imported 2).md", "call.md"}));
}

TEST(TranscriptImportBatch, NewFilesGetTheUmaskedMode) {
    testing::TempDir dir;
    testing::writeFile(dir / "in/call.vtt", kCallVTT);
    const mode_t previous = ::umask(027);
    auto outcome = Runner::importFile(dir / "in/call.vtt", dir / "out").outcome;
    ::umask(previous);
    ASSERT_EQ(outcome.kind, Outcome::Kind::imported);
    EXPECT_EQ(std::filesystem::status(dir / "out/call.md").permissions(), std::filesystem::perms::owner_read |
                                                                              std::filesystem::perms::owner_write |
                                                                              std::filesystem::perms::group_read);
}

// Another program writes files into the destination folder after the
// batch's data was staged and before its names are given.
struct Intruder : platform::FileManager {
    std::vector<std::pair<std::string, std::string>> files; // path, contents
    int flushFileSystem(const platform::StagingFolder& folder) const override {
        for (const auto& [path, contents] : files) testing::writeFile(path, contents);
        return FileManager::flushFileSystem(folder);
    }
};

TEST(TranscriptImportBatch, ANameLostBeforePublishingGivesTheOutcomeOfTheFileNowThere) {
    const char* const kThreeMeetings = R"({"lifelogs": [
        {"contents": [{"type": "blockquote", "content": "a", "speakerName": "Ann"}]},
        {"contents": [{"type": "blockquote", "content": "b", "speakerName": "Ann"}]},
        {"contents": [{"type": "blockquote", "content": "c", "speakerName": "Ann"}]}]})";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> appearing; // name in out/, contents
        Outcome a, b, day;                                          // for out/ joined below
        std::vector<std::string> listing;
    };
    testing::TempDir dir;
    const std::string out = dir / "out";
    const std::vector<Case> cases = {
        {"a stranger's notes take the first name: the next free name is taken",
         {{"call.md", "my own notes\n"}, {"day (2 of 3).md", "more notes\n"}},
         Outcome::imported(out + "/call (imported 2).md", Format::webVTT, 2),
         Outcome::alreadyImported(out + "/call (imported 2).md"),
         Outcome::importedMany({out + "/day (1 of 3).md", out + "/day (2 of 3) (2).md", out + "/day (3 of 3).md"},
                               Format::limitlessLifelog, 3),
         {"call (imported 2).md", "call.md", "day (1 of 3).md", "day (2 of 3) (2).md", "day (2 of 3).md",
          "day (3 of 3).md"}},
        {"another import of the same exports wins: its files are the earlier imports",
         {{"call.md", "---\nimported_from: call.vtt\n---\n"}, {"day (2 of 3).md", "imported_from: day.json\n"}},
         Outcome::alreadyImported(out + "/call.md"),
         Outcome::alreadyImported(out + "/call.md"),
         Outcome::importedMany({out + "/day (1 of 3).md", out + "/day (3 of 3).md"}, Format::limitlessLifelog, 3),
         {"call.md", "day (1 of 3).md", "day (2 of 3).md", "day (3 of 3).md"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(out);
        testing::writeFile(dir / "in/a/call.vtt", kCallVTT);
        testing::writeFile(dir / "in/b/call.vtt", kCallVTT);
        testing::writeFile(dir / "in/c/day.json", kThreeMeetings);
        Intruder intruder;
        for (const auto& [name, contents] : c.appearing) intruder.files.emplace_back(out + "/" + name, contents);
        auto outcomes = Runner::importFolder(dir / "in", out, "Memory", intruder);
        ASSERT_EQ(outcomes.size(), 3u);
        EXPECT_EQ(outcomes[0].outcome, c.a);
        EXPECT_EQ(outcomes[1].outcome, c.b);
        EXPECT_EQ(outcomes[2].outcome, c.day);
        EXPECT_EQ(everything(out), c.listing);
        for (const auto& [name, contents] : c.appearing) EXPECT_EQ(testing::readFile(out + "/" + name), contents);
    }
}

// Fails the first rename, as a failing disk would.
struct FailingRename : platform::FileManager {
    mutable bool failed = false;
    int renameStaged(const platform::StagingFolder& folder, const std::string& from, const std::string& to,
                     bool replace) const override {
        if (!failed) {
            failed = true;
            return EIO;
        }
        return FileManager::renameStaged(folder, from, to, replace);
    }
};

TEST(TranscriptImportBatch, APendingFileThatIsNeverPublishedProvesNoImport) {
    testing::TempDir dir;
    testing::writeFile(dir / "in/a/call.vtt", kCallVTT);
    testing::writeFile(dir / "in/b/call.vtt", kCallVTT);
    FailingRename failing;
    auto outcomes = Runner::importFolder(dir / "in", dir / "out", "Memory", failing);
    ASSERT_EQ(outcomes.size(), 2u);
    for (const auto& o : outcomes) {
        EXPECT_EQ(o.outcome.kind, Outcome::Kind::unreadable) << o.source;
        EXPECT_NE(o.outcome.reason.find("Input/output error"), std::string::npos) << o.outcome.reason;
    }
    EXPECT_TRUE(everything(dir / "out").empty());
}

// Counts the batch's flushes and, with a `termAt`, sends the process SIGTERM
// at that write after the first flush; until that flush each write then
// takes 5 ms, so that the first step, which lasts about a second, ends after
// a few hundred files.
struct Interrupting : platform::FileManager {
    int termAt = 0;
    mutable int writes = 0;
    mutable int flushes = 0;
    void writeStaged(const platform::StagingFolder& folder, std::string& temporary, const std::string& destination,
                     std::string_view data, unsigned mode) const override {
        if (termAt > 0 && flushes == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (termAt > 0 && flushes > 0 && ++writes == termAt) std::raise(SIGTERM);
        FileManager::writeStaged(folder, temporary, destination, data, mode);
    }
    int flushFileSystem(const platform::StagingFolder& folder) const override {
        ++flushes;
        return FileManager::flushFileSystem(folder);
    }
};

TEST(TranscriptImportBatch, AnInterruptedRunKeepsItsFinishedStepsAndLeavesNoTemporary) {
    testing::TempDir dir;
    const int count = 300;
    for (int i = 0; i < count; ++i) testing::writeFile(dir / ("in/call " + std::to_string(i) + ".vtt"), kCallVTT);

    std::vector<Runner::FileOutcome> outcomes;
    Interrupting interrupting;
    {
        platform::InterruptionGuard guard;
        interrupting.termAt = 20;
        outcomes = Runner::importFolder(dir / "in", dir / "out", "Memory", interrupting);
        EXPECT_TRUE(platform::interrupted());
    }
    EXPECT_FALSE(platform::interrupted());
    // The finished steps stand, each file under its real name, one flush
    // each; the step in progress went with its temporaries.
    ASSERT_GE(outcomes.size(), 1u);
    ASSERT_LT(outcomes.size(), 280u);
    EXPECT_GE(interrupting.flushes, 1);
    for (const auto& o : outcomes) ASSERT_EQ(o.outcome.kind, Outcome::Kind::imported) << o.source;
    std::vector<std::string> names = everything(dir / "out");
    EXPECT_EQ(names.size(), outcomes.size());
    for (const std::string& name : names) EXPECT_NE(name[0], '.') << name;

    // The rerun finds the finished steps as earlier imports and writes the rest once.
    auto rerun = Runner::importFolder(dir / "in", dir / "out", "Memory");
    ASSERT_EQ(rerun.size(), static_cast<size_t>(count));
    size_t already = 0;
    for (const auto& o : rerun) already += o.outcome.kind == Outcome::Kind::alreadyImported;
    EXPECT_EQ(already, outcomes.size());
    EXPECT_EQ(everything(dir / "out").size(), static_cast<size_t>(count));
}

TEST(TranscriptImportBatch, TemporariesOfKilledRunsGoAtTheNextRun) {
    testing::TempDir dir;
    // A process that no longer exists.
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = ".call.md.staged-" + std::to_string(gone) + "-aB3xYz";
    // A killed run's id that a live process, writing nothing here, has now.
    const std::string reused = ".other.md.staged-" + std::to_string(::getppid()) + "-aB3xYz";
    testing::writeFile(dir / ("out/" + dead), "left by a killed run");
    testing::writeFile(dir / "out/.other.md.swp", "someone else's");
    testing::writeFile(dir / ("out/" + reused), "left by another killed run");
    testing::writeFile(dir / "in/call.vtt", kCallVTT);
    EXPECT_EQ(Runner::importFolder(dir / "in", dir / "out", "Memory").front().outcome.kind, Outcome::Kind::imported);
    EXPECT_EQ(everything(dir / "out"), (std::vector<std::string>{".other.md.swp", "call.md"}));
}

// Lets another program's hold on a folder go as the run reads a given
// source (the platform's hook at each read of a checked path).
class ReleasingAtSource {
public:
    ReleasingAtSource(platform::FolderLock& holder, std::string source) {
        platform::setReopenHookForTesting([&holder, source = std::move(source)](const std::string& path) {
            if (path == source) holder.unlock();
        });
    }
    ~ReleasingAtSource() { platform::setReopenHookForTesting({}); }
    ReleasingAtSource(const ReleasingAtSource&) = delete;
    ReleasingAtSource& operator=(const ReleasingAtSource&) = delete;
};

TEST(TranscriptImportBatch, AFolderHeldByAnotherProgramIsWaitedForOncePerRun) {
    testing::TempDir dir;
    for (const char* name : {"a", "b", "c", "d"})
        testing::writeFile(dir / ("in/" + std::string(name) + ".vtt"), kCallVTT);
    struct Row {
        const char* what;
        const char* releasedAt; // the source being read when the holder lets go; none: held for good
        size_t failed;          // the first sources, which fail for the hold
    };
    for (const Row& row : {Row{"held for good", "", 4}, Row{"let go meanwhile", "c.vtt", 2}}) {
        testing::TempDir out;
        // Another program holds the folder as a cleaner would.
        platform::FolderLock holder = platform::FolderLock::tryExclusive(out.path());
        ASSERT_TRUE(holder.isHeld());
        const ReleasingAtSource releasing(holder, *row.releasedAt ? dir / ("in/" + std::string(row.releasedAt))
                                                                  : std::string());
        const auto start = std::chrono::steady_clock::now();
        auto outcomes = Runner::importFolder(dir / "in", out.path(), "Memory");
        const auto waited = std::chrono::steady_clock::now() - start;
        ASSERT_EQ(outcomes.size(), 4u) << row.what;
        for (size_t i = 0; i < outcomes.size(); ++i) {
            const Outcome& outcome = outcomes[i].outcome;
            if (i < row.failed) {
                EXPECT_EQ(outcome.kind, Outcome::Kind::unreadable) << row.what << ": " << outcomes[i].source;
                EXPECT_NE(outcome.reason.find("cannot lock"), std::string::npos) << outcome.reason;
            } else {
                EXPECT_EQ(outcome.kind, Outcome::Kind::imported) << row.what << ": " << outcomes[i].source;
            }
        }
        // One wait for the folder, not one per source: four would be 20 s.
        EXPECT_LT(waited, std::chrono::seconds(9)) << row.what;
        EXPECT_EQ(everything(out.path()).size(), 4 - row.failed) << row.what;
    }
}

TEST(TranscriptImportBatch, ARunWithNothingToWriteStillClearsKilledRunsTemporaries) {
    // What a neighbour killed mid-run leaves: temporaries no live run holds.
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string left = ".call 2.md.staged-" + std::to_string(gone) + "-aB3xYz";

    struct Row {
        const char* what;
        bool folder;
    };
    for (const Row& row : {Row{"a folder import", true}, Row{"a single export", false}}) {
        testing::TempDir dir;
        testing::writeFile(dir / "in/call.vtt", kCallVTT);
        auto importOnce = [&] {
            return row.folder ? Runner::importFolder(dir / "in", dir / "out", "Memory").front()
                              : Runner::importFile(dir / "in/call.vtt", dir / "out");
        };
        ASSERT_EQ(importOnce().outcome.kind, Outcome::Kind::imported) << row.what;
        testing::writeFile(dir / ("out/" + left), "left by a killed run");
        EXPECT_EQ(importOnce().outcome.kind, Outcome::Kind::alreadyImported) << row.what;
        EXPECT_EQ(everything(dir / "out"), std::vector<std::string>{"call.md"}) << row.what;
    }
}

TEST(TranscriptImportBatch, AStepLastsAboutASecondWhateverTheNumberOfFiles) {
    // Each step flushes the whole file system: a quick run of a few hundred
    // small files is one step.
    testing::TempDir dir;
    const int count = 600;
    for (int i = 0; i < count; ++i) testing::writeFile(dir / ("in/call " + std::to_string(i) + ".vtt"), kCallVTT);
    Interrupting counting;
    const auto start = std::chrono::steady_clock::now();
    auto outcomes = Runner::importFolder(dir / "in", dir / "out", "Memory", counting);
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    ASSERT_EQ(outcomes.size(), static_cast<size_t>(count));
    for (const auto& o : outcomes) ASSERT_EQ(o.outcome.kind, Outcome::Kind::imported) << o.source;
    // One flush per second of the run at most, however slow the machine is,
    // and never one per file.
    EXPECT_LE(counting.flushes, took.count() + 2);
    EXPECT_LT(counting.flushes, count / 10);
}

} // namespace
} // namespace ostrel
