// Tests of the advisory lock file: exclusion between processes, creation mode,
// release on destruction and move, and the error for a missing folder.
#include "OstrelPlatform/FileLock.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "HeldLock.h"
#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/Interruption.h"
#include "TestSupport.h"

namespace {

using ostrel::platform::FileError;
using ostrel::platform::FileLock;

// Whether another process could take the lock right now (without waiting).
bool lockableFromChild(const std::string& path) {
    // An flock lock belongs to the open file description, and a forked child shares the parent's.
    // The child therefore opens the file anew, which gives it a description of its own that
    // conflicts with the lock held here.
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // Exit codes carry the answer: 0 locked, 1 held by another, 2 could not open, 3 another
        // flock error. With _exit the child skips the parent's exit handlers and buffered output.
        if (fd < 0) ::_exit(2);
        int rc = ::flock(fd, LOCK_EX | LOCK_NB);
        ::_exit(rc == 0 ? 0 : (errno == EWOULDBLOCK ? 1 : 3));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    int code = WEXITSTATUS(status);
    // Codes 2 and 3 mean that the probe itself failed, so they fail the test instead of passing
    // for "held".
    EXPECT_TRUE(code == 0 || code == 1) << "child failed with " << code;
    return code == 0;
}

TEST(FileLock, ExcludesOtherProcessesUntilReleased) {
    ostrel::testing::TempDir dir;
    std::string path = dir / "feed.lock";
    {
        FileLock lock(path);
        EXPECT_TRUE(lock.isHeld());
        EXPECT_FALSE(lockableFromChild(path));
    }
    EXPECT_TRUE(lockableFromChild(path));

    FileLock early(path);
    // Here the lock goes while its object is still in scope, unlike the block above, where the
    // destructor releases it.
    early.unlock();
    EXPECT_FALSE(early.isHeld());
    EXPECT_TRUE(lockableFromChild(path));
}

TEST(FileLock, MoveKeepsOneHolder) {
    ostrel::testing::TempDir dir;
    std::string path = dir / "a.lock";
    FileLock first(path);
    FileLock second(std::move(first));
    // The moved-from object must give up its claim, or two objects would believe they hold one
    // lock.
    EXPECT_FALSE(first.isHeld());
    EXPECT_TRUE(second.isHeld());
    EXPECT_FALSE(lockableFromChild(path));
    // Assigning back to the emptied object checks move assignment as well as move construction.
    first = std::move(second);
    EXPECT_TRUE(first.isHeld());
    EXPECT_FALSE(lockableFromChild(path));
    first.unlock();
    EXPECT_TRUE(lockableFromChild(path));
}

TEST(FileLock, CreatesPrivateLockFileAndReusesExistingOne) {
    ostrel::testing::TempDir dir;
    std::string path = dir / "x.lock";
    // With no umask bits the file keeps the very mode it was created with, so a wider one such as
    // 0644 would show below.
    mode_t old = ::umask(0);
    { FileLock lock(path); }
    ::umask(old);
    struct stat st {};
    // The lock is already released, so this also shows that the lock file stays on disk
    // afterwards.
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    FileLock again(path);
    EXPECT_TRUE(again.isHeld());
}

TEST(FileLock, MissingFolderThrowsENOENTAndCreatesNothing) {
    ostrel::testing::TempDir dir;
    std::string path = dir / "absent/x.lock";
    try {
        FileLock lock(path);
        FAIL() << "expected FileError";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code, ENOENT);
        EXPECT_EQ(error.path, path);
    }
    // Taking a lock creates the file at most, not the folders above it.
    EXPECT_NE(::access((dir / "absent").c_str(), F_OK), 0);
}

// Seconds that `attempt` takes, and the code of the FileError it throws (0: none).
std::pair<double, int> timed(const std::function<void()>& attempt) {
    // The steady clock does not jump when the system time is set, so the measured wait stays true.
    const auto started = std::chrono::steady_clock::now();
    int code = 0;
    try {
        attempt();
    } catch (const FileError& error) {
        code = error.code;
    }
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), code};
}

TEST(FileLock, WaitsForAnotherHolderOnlyUntilItsBoundOrAStopSignal) {
    using ostrel::platform::FolderLock;
    using ostrel::testing::HeldLock;
    using namespace std::chrono_literals;
    ostrel::testing::TempDir dir;
    const std::string file = dir / "count.lock";
    const std::string folder = dir / "support";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // Each lambda's lock ends with the call, so a successful attempt leaves nothing held for the
    // next row.
    const std::function<void()> lockFile = [&] { FileLock lock(file, 300ms); };
    const std::function<void()> lockFolder = [&] { FolderLock lock = FolderLock::shared(folder, 300ms); };
    const std::function<void()> lockFileLong = [&] { FileLock lock(file, 5000ms); };
    const std::function<void()> lockFolderLong = [&] { FolderLock lock = FolderLock::shared(folder, 5000ms); };
    struct Row {
        const char* what;
        bool held;
        bool stopNoted;
        // A reference to one of the functions above, which therefore have to outlive the rows.
        const std::function<void()>& attempt;
        int code;
        double atLeast;
        double below;
    };
    // In the held rows 0.3 s is the 300 ms bound, so giving up sooner fails too. The stop rows
    // allow 5 s, so ending below 0.5 s can't come from the bound.
    const Row rows[] = {
        {"a free lock file is taken at once", false, false, lockFile, 0, 0, 0.2},
        {"a free folder is taken at once", false, false, lockFolder, 0, 0, 0.2},
        {"a held lock file is given up at the bound", true, false, lockFile, EWOULDBLOCK, 0.3, 1.0},
        {"a held folder is given up at the bound", true, false, lockFolder, EWOULDBLOCK, 0.3, 1.0},
        {"a stop signal ends the wait for a lock file", true, true, lockFileLong, EINTR, 0, 0.5},
        {"a stop signal ends the wait for a folder", true, true, lockFolderLong, EINTR, 0, 0.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Declared inside the loop, so each row's holders let go before the next row starts.
        std::optional<HeldLock> fileHolder, folderHolder;
        if (row.held) {
            fileHolder.emplace(file, HeldLock::Kind::file);
            folderHolder.emplace(folder, HeldLock::Kind::folder);
            ASSERT_TRUE(fileHolder->held() && folderHolder->held());
        }
        std::optional<ostrel::platform::InterruptionGuard> guard;
        if (row.stopNoted) {
            // The guard comes before the signal: by default SIGTERM would end the test program.
            guard.emplace();
            ::kill(::getpid(), SIGTERM);
            ASSERT_TRUE(ostrel::platform::interrupted());
        }
        auto [seconds, code] = timed(row.attempt);
        EXPECT_EQ(code, row.code);
        EXPECT_GE(seconds, row.atLeast);
        EXPECT_LT(seconds, row.below);
    }
}

// Whether some open file description holds a write lock on the lock file's
// first byte: a waiter of another process that queued for the lock.
bool queuedWaiterIn(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    // Zeroed because commands on open file description locks require l_pid to be 0.
    struct flock range {};
    // A write lock conflicts with read and write locks alike. F_OFD_GETLK takes no lock; it sets
    // l_type to F_UNLCK when nothing is in the way, so asking again and again does not disturb the
    // queue.
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    const bool queued = ::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
    ::close(fd);
    return queued;
}

// A waiter stopped while it queues (Ctrl-Z, a frozen container) holds no
// lock: once the holder lets go, the others still get the free lock, within
// their bound, rather than all giving up behind the stopped one.
TEST(FileLock, AWaiterStoppedInTheQueueDoesNotKeepOthersFromAFreeLock) {
    using ostrel::testing::HeldLock;
    using namespace std::chrono_literals;
    ostrel::testing::TempDir dir;
    const std::string file = dir / "count.lock";
    // Optional, so that the lock can be let go in the middle of the test.
    std::optional<HeldLock> holder;
    holder.emplace(file, HeldLock::Kind::file);
    ASSERT_TRUE(holder->held());

    const pid_t waiter = ::fork();
    if (waiter == 0) {
        try {
            // Sixty seconds outlast the test, so the child is still queued when it is stopped.
            FileLock lock(file, FileLock::Patience{60s, 60s, ""});
        } catch (const FileError&) {
        }
        ::_exit(0);
    }
    ASSERT_GT(waiter, 0);
    // Waits about two seconds at most, in steps of 1 ms, for the child to reach the queue.
    for (int i = 0; i < 2000 && !queuedWaiterIn(file); ++i) ::usleep(1000);
    ASSERT_TRUE(queuedWaiterIn(file));
    ::kill(waiter, SIGSTOP);
    // The holder lets go after the waiter is stopped; the other way round, the waiter could take
    // the lock itself.
    holder.reset();

    auto [seconds, code] = timed([&] { FileLock lock(file, FileLock::Patience{300ms, 2000ms, ""}); });
    EXPECT_EQ(code, 0);
    EXPECT_LT(seconds, 1.0);

    ::kill(waiter, SIGKILL);
    ::waitpid(waiter, nullptr, 0);
}

} // namespace
