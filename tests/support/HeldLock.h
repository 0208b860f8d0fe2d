// Another process that holds an exclusive flock, as a server stopped in the
// middle of a write (Ctrl-Z, a frozen container) or a program that keeps a
// folder locked would: on a lock file (created when missing) or on a folder
// itself, until the value goes away and the holder is killed by its id.
#pragma once

#include <csignal>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ostrel::testing {

class HeldLock {
public:
    enum class Kind { file, folder };

    HeldLock(const std::string& path, Kind kind) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            int fd = kind == Kind::folder ? ::open(path.c_str(), O_RDONLY | O_DIRECTORY)
                                          : ::open(path.c_str(), O_RDONLY | O_CREAT, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            if (::write(ready[1], "h", 1) != 1) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char byte = 0;
        held_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~HeldLock() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    // Whether the holder has the lock (the test cannot go on otherwise).
    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

} // namespace ostrel::testing
