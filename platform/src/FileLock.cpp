// Advisory whole-file locks through flock(2) on a dedicated lock file. The
// lock belongs to the open file description, so it is released on close and
// never inherited across exec (O_CLOEXEC).
#include "OstrelPlatform/FileLock.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "OstrelPlatform/FileSystem.h"

namespace ostrel::platform {

FileLock::FileLock(const std::string& lockPath) {
    int fd = -1;
    do {
        fd = ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        int code = errno;
        throw FileError(lockPath, code, "cannot open lock file " + lockPath + ": " + std::strerror(code));
    }
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int code = errno;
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

} // namespace ostrel::platform
