// Tests of the advisory lock file: exclusion between processes, creation mode,
// release on destruction and move, and the error for a missing folder.
#include "OstrelPlatform/FileLock.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "OstrelPlatform/FileSystem.h"
#include "TestSupport.h"

namespace {

using ostrel::platform::FileError;
using ostrel::platform::FileLock;

// Whether another process could take the lock right now (without waiting).
bool lockableFromChild(const std::string& path) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) ::_exit(2);
        int rc = ::flock(fd, LOCK_EX | LOCK_NB);
        ::_exit(rc == 0 ? 0 : (errno == EWOULDBLOCK ? 1 : 3));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    int code = WEXITSTATUS(status);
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
    early.unlock();
    EXPECT_FALSE(early.isHeld());
    EXPECT_TRUE(lockableFromChild(path));
}

TEST(FileLock, MoveKeepsOneHolder) {
    ostrel::testing::TempDir dir;
    std::string path = dir / "a.lock";
    FileLock first(path);
    FileLock second(std::move(first));
    EXPECT_FALSE(first.isHeld());
    EXPECT_TRUE(second.isHeld());
    EXPECT_FALSE(lockableFromChild(path));
    first = std::move(second);
    EXPECT_TRUE(first.isHeld());
    EXPECT_FALSE(lockableFromChild(path));
    first.unlock();
    EXPECT_TRUE(lockableFromChild(path));
}

TEST(FileLock, CreatesPrivateLockFileAndReusesExistingOne) {
    ostrel::testing::TempDir dir;
    std::string path = dir / "x.lock";
    mode_t old = ::umask(0);
    { FileLock lock(path); }
    ::umask(old);
    struct stat st {};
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
    EXPECT_NE(::access((dir / "absent").c_str(), F_OK), 0);
}

} // namespace
