// An exclusive advisory lock (flock) held on a small lock file for the life of
// a value, so processes that rewrite a shared file in the same folder take
// turns. The lock file is left in place: removing it would let two holders in.
#pragma once

#include <string>

namespace ostrel::platform {

class FileLock {
public:
    // Opens (creating it with mode 0600 when missing) the lock file at
    // `lockPath` and blocks until this process holds the exclusive lock.
    // Throws FileError when the lock file cannot be opened or locked; its
    // code is ENOENT when the folder of the lock file does not exist.
    explicit FileLock(const std::string& lockPath);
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

} // namespace ostrel::platform
