// Advisory whole-file locks through flock(2) on a dedicated lock file. The
// lock belongs to the open file description, so it is released on close and
// never inherited across exec (O_CLOEXEC).
#include "OstrelPlatform/FileLock.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/Interruption.h"

namespace ostrel::platform {

namespace {

// 0, or the errno of the failure (EWOULDBLOCK: someone else holds it).
int lockNow(int fd, int operation) {
    int rc = 0;
    do {
        rc = ::flock(fd, operation | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

// Polled rather than blocking: a blocking flock is restarted after the
// interruption handler, and a holder that never lets go must not hang the
// waiter for good. 0 once held; EWOULDBLOCK past `wait`; EINTR when a stop
// signal was noted first; else the errno of the failure.
int lockWithin(int fd, int operation, std::chrono::milliseconds wait) {
    const auto giveUp = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int error = lockNow(fd, operation);
        if (error != EWOULDBLOCK) return error;
        if (interrupted()) return EINTR;
        if (std::chrono::steady_clock::now() >= giveUp) return EWOULDBLOCK;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

FileLock::FileLock(const std::string& lockPath, std::chrono::milliseconds wait) {
    int fd = -1;
    do {
        fd = ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        int code = errno;
        throw FileError(lockPath, code, "cannot open lock file " + lockPath + ": " + std::strerror(code));
    }
    if (int code = lockWithin(fd, LOCK_EX, wait); code != 0) {
        ::close(fd);
        throw FileError(lockPath, code, "cannot lock " + lockPath + ": " + std::strerror(code));
    }
    fd_ = fd;
}

FileLock::~FileLock() { unlock(); }

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        unlock();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void FileLock::unlock() noexcept {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

namespace {

int openFolder(const std::string& folder) {
    int fd = -1;
    do {
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A shared holder waits at most this long for a cleaner to let go.
constexpr auto kSharedWait = std::chrono::seconds(5);

} // namespace

FolderLock FolderLock::shared(const std::string& folder) { return shared(folder, kSharedWait); }

FolderLock FolderLock::shared(const std::string& folder, std::chrono::milliseconds wait) {
    int fd = openFolder(folder);
    if (fd < 0) return FolderLock();
    int error = lockWithin(fd, LOCK_SH, wait);
    if (error == 0) return FolderLock(fd);
    ::close(fd);
    if (error != EWOULDBLOCK && error != EINTR) return FolderLock();
    throw FileError(folder, error, "cannot lock " + folder + ": " + std::strerror(error));
}

FolderLock FolderLock::tryLocking(const std::string& folder, int operation) {
    int fd = openFolder(folder);
    if (fd < 0) return FolderLock();
    if (lockNow(fd, operation) != 0) {
        ::close(fd);
        return FolderLock();
    }
    return FolderLock(fd);
}

FolderLock FolderLock::tryShared(const std::string& folder) { return tryLocking(folder, LOCK_SH); }

FolderLock FolderLock::tryExclusive(const std::string& folder) { return tryLocking(folder, LOCK_EX); }

FolderLock::~FolderLock() { unlock(); }

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        unlock();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void FolderLock::unlock() noexcept {
    if (fd_ < 0) return;
    // Only closed, not unlocked: a child forked meanwhile shares the lock,
    // and may still have temporaries of the batch, until it ends too.
    ::close(fd_);
    fd_ = -1;
}

} // namespace ostrel::platform
