// An exclusive advisory lock (flock) held on a small lock file for the life of
// a value, so processes that rewrite a shared file in the same folder take
// turns. The lock file is left in place: removing it would let two holders in.
// And a lock on a folder itself, for writers of temporaries and their cleaners.
#pragma once

#include <chrono>
#include <string>

namespace ostrel::platform {

class FileLock {
public:
    // How long a lock file's holder is waited for unless the caller says.
    static constexpr std::chrono::milliseconds defaultWait{1000};

    // How long to wait for others' holds. A holder that makes no progress
    // (a stopped process) must not stop this one too, and live holders
    // that keep handing the lock on must not hold it back for long either.
    struct Patience {
        // Given up once no holder made progress for this long: progress is
        // a change of `progressPath` (the file the holders replace while
        // they hold the lock); with no such file, the wait since the start.
        std::chrono::milliseconds stall;
        // Given up after this long whatever happens.
        std::chrono::milliseconds cap;
        std::string progressPath;
    };

    // Opens (creating it with mode 0600 when missing) the lock file at
    // `lockPath` and waits until this process holds the exclusive lock, at
    // most `wait`. Waiters take turns: one that lets the lock go and wants
    // it again queues behind those already waiting. Throws FileError when
    // the lock file cannot be opened or locked; its code is ENOENT when the
    // folder of the lock file does not exist, EWOULDBLOCK when the patience
    // ran out, and EINTR when a stop signal was noted (platform::interrupted)
    // first.
    explicit FileLock(const std::string& lockPath, std::chrono::milliseconds wait = defaultWait);
    FileLock(const std::string& lockPath, const Patience& patience);
    ~FileLock();

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Releases the lock early; the destructor then does nothing.
    void unlock() noexcept;
    bool isHeld() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// An advisory lock (flock) on a folder's own descriptor, so that no lock file
// is added to a folder that belongs to the user. Writers that leave hidden
// temporaries in a folder hold it shared while they have any there; a
// cleaner that gets it exclusively knows that no live writer, in whatever
// pid namespace or container sharing the folder, owns a temporary in it.
// The kernel releases it when its holder dies, however it dies.
class FolderLock {
public:
    // Holds nothing.
    FolderLock() = default;
    // Waits (a cleaner holds the folder for a moment only, so at most a few
    // seconds) until this process holds the folder shared. Holds nothing
    // when the folder cannot be opened or the file system has no locks;
    // throws FileError (EWOULDBLOCK) when another holds it exclusively for
    // longer than that wait, and FileError (EINTR) as soon as a stop signal
    // is noted (platform::interrupted) while it waits.
    static FolderLock shared(const std::string& folder);
    // The same with a wait of the caller's.
    static FolderLock shared(const std::string& folder, std::chrono::milliseconds wait);
    // Takes the folder exclusively without waiting; holds nothing when
    // anyone else holds it (this process too, through another FolderLock),
    // or when it cannot be opened or locked.
    static FolderLock tryExclusive(const std::string& folder);
    // Takes the folder shared without waiting; holds nothing when another
    // holds it exclusively, or when it cannot be opened or locked.
    static FolderLock tryShared(const std::string& folder);
    ~FolderLock();

    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    void unlock() noexcept;
    bool isHeld() const { return fd_ >= 0; }
    // The locked folder, open for reading (-1 when nothing is held), so that
    // a holder works in the folder it locked whatever its name is by now.
    int descriptor() const { return fd_; }

private:
    explicit FolderLock(int fd) : fd_(fd) {}
    static FolderLock tryLocking(const std::string& folder, int operation);
    int fd_ = -1;
};

} // namespace ostrel::platform
