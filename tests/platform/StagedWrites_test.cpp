// Batched writes: nothing stands under a destination's name before the batch
// is published, an item that appeared meanwhile is never replaced, and no
// temporary outlives the batch.
#include "OstrelPlatform/StagedWrites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/UTF8.h"
#include "TestSupport.h"

namespace ostrel::platform {
namespace {

using Status = StagedWrites::Published::Status;

std::vector<std::string> everything(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StagedWrites, PublishesInOrderWithoutReplacing) {
    testing::TempDir dir;
    std::vector<StagedWrites::Published> results;
    {
        StagedWrites batch;
        batch.stage(dir / "a.md", "first");
        batch.stage(dir / "b.md", "second");
        batch.stage(dir / "c.md", "third");
        batch.stage(dir / "d.md", "fourth");
        // Staged data lies only in hidden temporaries.
        for (const std::string& name : everything(dir.path())) EXPECT_EQ(name[0], '.') << name;
        EXPECT_EQ(testing::readFile(batch.temporary(1)), "second");
        testing::writeFile(dir / "b.md", "appeared meanwhile");
        results = batch.publish([](size_t index, const auto&) { return index != 2; });
    }
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].status, Status::published);
    EXPECT_EQ(results[1].status, Status::existed);
    EXPECT_EQ(results[2].status, Status::discarded);
    EXPECT_EQ(results[3].status, Status::published);
    EXPECT_EQ(everything(dir.path()), (std::vector<std::string>{"a.md", "b.md", "d.md"}));
    EXPECT_EQ(testing::readFile(dir / "a.md"), "first");
    EXPECT_EQ(testing::readFile(dir / "b.md"), "appeared meanwhile");
}

TEST(StagedWrites, UnpublishedAndFailedFilesLeaveNothing) {
    testing::TempDir dir;
    {
        StagedWrites batch;
        batch.stage(dir / "a.md", "never published");
        EXPECT_THROW(batch.stage(dir / "missing/b.md", "x"), FileError);
        EXPECT_THROW(batch.stage("", "x"), FileError);
    }
    EXPECT_TRUE(everything(dir.path()).empty());

    // A destination folder that vanished before the names were given.
    std::filesystem::create_directories(dir / "gone");
    StagedWrites batch;
    size_t index = batch.stage(dir / "gone/x.md", "x");
    std::filesystem::remove(batch.temporary(index));
    std::filesystem::remove(dir / "gone");
    auto results = batch.publish([](size_t, const auto&) { return true; });
    EXPECT_EQ(results[0].status, Status::failed);
    EXPECT_NE(results[0].reason.find("gone/x.md"), std::string::npos);
}

// Flushes that fail: the file system's (always), and each file's own for
// the files whose name holds "lost".
struct FailingFlushes : FileManager {
    mutable int fileFlushes = 0;
    int flushFileSystem(const StagingFolder&) const override { return EIO; }
    int flushFile(const StagingFolder& folder, const std::string& path) const override {
        ++fileFlushes;
        return path.find("lost") != std::string::npos ? EIO : FileManager::flushFile(folder, path);
    }
};

TEST(StagedWrites, AFailedFlushFallsBackToEachFileAndNamesOnlyDurableData) {
    testing::TempDir dir;
    FailingFlushes flushes;
    StagedWrites batch(flushes);
    batch.stage(dir / "kept.md", "durable");
    batch.stage(dir / "lost.md", "not durable");
    auto results = batch.publish([](size_t, const auto&) { return true; });
    EXPECT_EQ(flushes.fileFlushes, 2);
    EXPECT_EQ(results[0].status, Status::published);
    EXPECT_EQ(results[1].status, Status::failed);
    EXPECT_NE(results[1].reason.find("lost.md': Input/output error"), std::string::npos) << results[1].reason;
    EXPECT_EQ(everything(dir.path()), std::vector<std::string>{"kept.md"});
}

TEST(StagedWrites, ATakenNameCanMoveElsewhere) {
    testing::TempDir dir;
    StagedWrites batch;
    batch.stage(dir / "a.md", "mine");
    testing::writeFile(dir / "a.md", "theirs");
    testing::writeFile(dir / "a 2.md", "theirs too");
    std::vector<std::string> tried;
    auto results = batch.publish([](size_t, const auto&) { return true; },
                                 [&](size_t index) -> std::optional<std::string> {
                                     tried.push_back(batch.destination(index));
                                     return dir / ("a " + std::to_string(tried.size() + 1) + ".md");
                                 });
    EXPECT_EQ(results[0].status, Status::published);
    EXPECT_EQ(tried, (std::vector<std::string>{dir / "a.md", dir / "a 2.md"}));
    EXPECT_EQ(batch.destination(0), dir / "a 3.md");
    EXPECT_EQ(testing::readFile(dir / "a 3.md"), "mine");
    EXPECT_EQ(testing::readFile(dir / "a.md"), "theirs");
}

TEST(StagedWrites, TemporariesNameTheirWriter) {
    testing::TempDir dir;
    StagedWrites batch;
    size_t index = batch.stage(dir / "call.md", "x");
    const std::string name = std::filesystem::path(batch.temporary(index)).filename();
    EXPECT_EQ(StagedWrites::writerOf(name), static_cast<long>(::getpid())) << name;
    // A live writer's temporary, this process's own among them, stays.
    EXPECT_EQ(StagedWrites::removeAbandoned(dir.path()), 0u);
    EXPECT_TRUE(std::filesystem::exists(batch.temporary(index)));

    struct Row {
        const char* name;
        std::optional<long> writer;
    };
    for (const Row& row : std::vector<Row>{
             {".call.md.staged-123-aB3xYz", 123},
             {".a.staged-b.md.staged-7-000000", 7},
             {"call.md.staged-123-aB3xYz", std::nullopt},  // not hidden
             {".call.md.staged-123-aB3xY", std::nullopt},  // five characters
             {".call.md.staged-123-aB3x.z", std::nullopt}, // not from mkostemp
             {".call.md.staged--aB3xYz", std::nullopt},
             {".call.md.staged-0-aB3xYz", std::nullopt},
             {".call.md.staged-99999999999-aB3xYz", std::nullopt},
             {".call.md.swp", std::nullopt},
             // Near the pattern, but never a writer's name: a process id is
             // written without leading zeros, and a destination has a name.
             {".call.md.staged-0123-aB3xYz", std::nullopt},
             {".call.md.staged-00-aB3xYz", std::nullopt},
             {"..staged-123-aB3xYz", std::nullopt},
             {"...staged-123-aB3xYz", std::nullopt},
             {"....staged-123-aB3xYz", std::nullopt},
             {".x.staged-123-aB3xYz", 123},
             {"....x.staged-123-aB3xYz", 123},
         }) {
        EXPECT_EQ(StagedWrites::writerOf(row.name), row.writer) << row.name;
    }
}

// The id of a process that has ended.
pid_t endedProcess() {
    pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    return gone;
}

TEST(StagedWrites, AbandonedTemporariesGoOnlyWhenNoLiveBatchHoldsTheFolder) {
    testing::TempDir dir;
    // A name whose writer this process cannot see, as for a writer in
    // another pid namespace, and one whose writer's id now belongs to a
    // live process that writes nothing here.
    const std::string unseen = ".b.md.staged-" + std::to_string(endedProcess()) + "-aB3xYz";
    const std::string reused = ".c.md.staged-" + std::to_string(::getppid()) + "-aB3xYz";
    testing::writeFile(dir / ".b.md.swp", "the user's");

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        StagedWrites batch;
        batch.stage(dir / "a.md", "a live batch's");
        testing::writeFile(dir / unseen, "x");
        testing::writeFile(dir / reused, "x");
        [[maybe_unused]] ssize_t written = ::write(ready[1], "r", 1);
        // Gone by itself in the end, so that a cleaner that waited for the
        // folder fails this test rather than hangs it.
        ::alarm(10);
        for (;;) ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);

    // While a live batch holds the folder, nothing goes, whatever the names
    // say, and the cleaner does not wait for the folder: it asks once.
    const auto started = std::chrono::steady_clock::now();
    const size_t whileLive = StagedWrites::removeAbandoned(dir.path());
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::vector<std::string> seen = everything(dir.path());
    ::kill(writer, SIGKILL);
    ASSERT_EQ(::waitpid(writer, nullptr, 0), writer);
    EXPECT_EQ(whileLive, 0u);
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_LT(waited, 1.0) << "the held folder was waited for";

    // Once its writer is gone every temporary goes, and nothing else.
    EXPECT_EQ(StagedWrites::removeAbandoned(dir.path()), 3u);
    EXPECT_EQ(everything(dir.path()), std::vector<std::string>{".b.md.swp"});
}

TEST(StagedWrites, ALongDestinationsTemporaryKeepsItsExtensionAndIsClearedAfterAKill) {
    testing::TempDir dir;
    // Near the name limit, so that the temporary's name must be cut; the
    // cut keeps "md", by which the cleaner knows a transcript's temporary.
    const std::string destination = dir / (std::string(200, 'a') + "\xC3\xA9" + std::string(40, 'b') + ".md");
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        StagedWrites batch;
        batch.stage(destination, "x");
        ::kill(::getpid(), SIGKILL); // killed before it could clean up
    }
    ASSERT_EQ(::waitpid(writer, nullptr, 0), writer);
    const std::vector<std::string> left = everything(dir.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_LE(left[0].size(), 255u);
    EXPECT_NE(left[0].find(".md.staged-"), std::string::npos) << left[0];
    EXPECT_TRUE(text::isValidUTF8(left[0])) << "cut on a character boundary";
    EXPECT_EQ(StagedWrites::removeAbandoned(dir.path(), "txt"), 0u);
    EXPECT_EQ(StagedWrites::removeAbandoned(dir.path(), "md"), 1u);
    EXPECT_TRUE(everything(dir.path()).empty());
}

void customHandler(int) {}

TEST(StagedWrites, WritingPastTheFileSizeLimitFailsThatFileAndLeavesTheCallersSignalAlone) {
    testing::TempDir dir;
    struct Row {
        const char* what;
        void (*handler)(int);
    };
    for (const Row& row : {Row{"default", SIG_DFL}, Row{"ignored", SIG_IGN}, Row{"the caller's own", customHandler}}) {
        // In a child: the limit and the signal are the whole process's.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, row.handler);
            struct rlimit limit {
                65536, 65536
            };
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const std::string large(200000, 'x');
            int failures = 0;
            StagedWrites batch;
            try {
                batch.stage(dir / "large.md", large);
            } catch (const FileError& error) {
                failures += error.code == EFBIG ? 1 : 100;
            }
            batch.stage(dir / "small.md", "fits");
            try {
                files().writeAtomically(dir / "large.txt", large);
            } catch (const FileError& error) {
                failures += error.code == EFBIG ? 1 : 100;
            }
            const auto published = batch.publish([](size_t, const auto&) { return true; });
            struct sigaction now {};
            ::sigaction(SIGXFSZ, nullptr, &now);
            const bool restored = now.sa_handler == row.handler;
            ::_exit(failures == 2 && restored && published.size() == 1 &&
                            published[0].status == StagedWrites::Published::Status::published
                        ? 0
                        : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << row.what << ": ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << row.what;
        EXPECT_EQ(everything(dir.path()), std::vector<std::string>{"small.md"}) << row.what;
        std::filesystem::remove(dir / "small.md");
    }
}

} // namespace
} // namespace ostrel::platform
