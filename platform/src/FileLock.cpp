// Advisory whole-file locks through flock(2) on a dedicated lock file. The
// lock belongs to the open file description, so it is released on close and
// never inherited across exec (O_CLOEXEC).
#include "OstrelPlatform/FileLock.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// Polled: the holders of a folder lock are cleaners and batches, which let
// go and do not take it straight back. 0 once held; EWOULDBLOCK past
// `wait`; EINTR when a stop signal was noted first; else the errno.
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

// What a live holder changes as it goes: the identity of the file it
// replaces while it holds the lock.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    bool operator==(const Identity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

Identity identityOf(const std::string& path) {
    Identity identity;
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return identity;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    identity.modified = info.st_mtim;
    return identity;
}

// The turnstile: a write lock on the lock file's first byte (an open file
// description lock, which never meets flock), held only while its holder
// waits for the flock. A holder that lets the flock go must pass the
// turnstile before it can take the flock again, so a waiter is not starved
// by one that takes it straight back. 0, or the errno (EWOULDBLOCK: held).
int turnstile(int fd, short type) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    int rc = 0;
    do {
        rc = ::fcntl(fd, F_OFD_SETLK, &range);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return 0;
    return (errno == EAGAIN || errno == EACCES) ? EWOULDBLOCK : errno;
}

// The process holding the flock on `fd`'s file, as the kernel's lock table
// names it, and the processor time it has used so far: a holder that works
// (slowly, on a loaded machine) uses time, one that is stopped or only
// sleeps does not. A holder in another pid namespace is not named (pid 0),
// nor is anything where the tables cannot be read: zeros then.
struct Holder {
    long pid = 0;
    unsigned long long ticks = 0;
    bool operator==(const Holder&) const = default;
};

Holder holderOf(int fd) {
    Holder holder;
    struct stat info {};
    if (::fstat(fd, &info) != 0) return holder;
    char identity[64];
    std::snprintf(identity, sizeof identity, "%02x:%02x:%lu", major(info.st_dev), minor(info.st_dev),
                  static_cast<unsigned long>(info.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, where;
        if (!(fields >> number >> kind >> mode >> access >> pid >> where)) continue;
        if (kind == "FLOCK" && where == identity) {
            holder.pid = std::strtol(pid.c_str(), nullptr, 10);
            break;
        }
    }
    if (holder.pid <= 0) return Holder{};
    std::ifstream stat("/proc/" + std::to_string(holder.pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return holder;
    // After the name: state, then fields 4 to 13, then user and system time.
    std::istringstream rest(text.substr(close + 1));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 13 && rest >> field; ++i) {
    }
    if (rest >> user >> system) holder.ticks = user + system;
    return holder;
}

} // namespace

FileLock::FileLock(const std::string& lockPath, std::chrono::milliseconds wait)
    : FileLock(lockPath, Patience{wait, wait, ""}) {}

FileLock::FileLock(const std::string& lockPath, const Patience& patience) {
    int fd = -1;
    bool writable = true;
    do {
        fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EACCES) {
        // A lock file someone made read-only still serves; only the turnstile needs writing.
        writable = false;
        do {
            fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
        int code = errno;
        throw FileError(lockPath, code, "cannot open lock file " + lockPath + ": " + std::strerror(code));
    }
    const auto started = std::chrono::steady_clock::now();
    const auto giveUp = started + patience.cap;
    auto lastProgress = started;
    Identity seen = identityOf(patience.progressPath);
    std::optional<Holder> holder; // taken at the first wait
    bool inTurnstile = !writable;
    int code = 0;
    for (;;) {
        if (!inTurnstile) {
            int error = turnstile(fd, F_WRLCK);
            // A file system without such locks keeps only the flock's order.
            inTurnstile = error != EWOULDBLOCK;
        }
        if (inTurnstile) {
            code = lockNow(fd, LOCK_EX);
            if (code != EWOULDBLOCK) break;
        }
        if (interrupted()) {
            code = EINTR;
            break;
        }
        if (!holder) holder = holderOf(fd);
        const auto now = std::chrono::steady_clock::now();
        if (Identity current = identityOf(patience.progressPath); !(current == seen)) {
            seen = current;
            lastProgress = now;
        }
        // A holder that replaces nothing yet but uses processor time, or a
        // new holder, is a live queue moving slowly (a loaded machine), not
        // a stopped one: it is given up to the cap.
        if (now - lastProgress >= patience.stall && now < giveUp) {
            if (Holder current = holderOf(fd); current.pid > 0 && !(current == *holder)) {
                holder = current;
                lastProgress = now;
            }
        }
        if (now >= giveUp || now - lastProgress >= patience.stall) {
            // The one ahead in the turnstile may be a waiter that stopped
            // there: a free lock is taken all the same rather than given up.
            code = inTurnstile ? EWOULDBLOCK : lockNow(fd, LOCK_EX);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (code != 0) {
        ::close(fd);
        throw FileError(lockPath, code, "cannot lock " + lockPath + ": " + std::strerror(code));
    }
    if (writable) turnstile(fd, F_UNLCK);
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
