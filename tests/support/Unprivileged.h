// Runs a test of permission bits where they bind: permission bits stop no
// process that may override them (root, as CI runs the tests), so there the
// test's body runs in a forked child that has dropped to the unprivileged
// account "nobody" first.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace ostrel::testing {

// Whether permission bits stop this process (they do not for root or a
// process with CAP_DAC_OVERRIDE), probed rather than guessed from the uid.
inline bool permissionsBind(const TempDir& dir) {
    std::string probe = dir / ".permission-probe";
    if (::mkdir(probe.c_str(), 0500) != 0) return false;
    std::string file = probe + "/x";
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    bool binds = fd < 0;
    if (fd >= 0) {
        ::close(fd);
        ::unlink(file.c_str());
    }
    ::rmdir(probe.c_str());
    return binds;
}

// Runs `body` over a fresh folder in a process that permission bits bind:
// this one when they bind it, else (as root) a child that has dropped to
// "nobody", whose failures fail the test. Answers why it could not run the
// body, for the test's skip; empty when the body ran.
inline std::string runWherePermissionsBind(const std::function<void(const TempDir& dir)>& body) {
    TempDir dir;
    if (permissionsBind(dir)) {
        body(dir);
        return "";
    }
    if (::geteuid() != 0)
        return "permission bits do not bind this process, and it is not root, so it cannot drop to "
               "an unprivileged user";
    const struct passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || nobody->pw_uid == 0) return "no unprivileged user (nobody) to run the test as";
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    if (::chown(dir.path().c_str(), uid, gid) != 0)
        return std::string("cannot hand the folder to nobody: ") + std::strerror(errno);

    enum : int { cannotDrop = 70, cannotReach = 71, stillOverrides = 72 };
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return std::string("fork failed: ") + std::strerror(errno);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(cannotDrop);
        if (::access(dir.path().c_str(), R_OK | W_OK | X_OK) != 0) ::_exit(cannotReach);
        if (!permissionsBind(dir)) ::_exit(stillOverrides);
        // Nothing may unwind into the test runner, which would go on to run
        // the other tests in this child.
        try {
            body(dir);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "the body, run as nobody, threw: " << error.what();
        } catch (...) {
            ADD_FAILURE() << "the body, run as nobody, threw";
        }
        std::fflush(nullptr);
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return std::string("waitpid failed: ") + std::strerror(errno);
    if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
            case cannotDrop: return "could not drop to the user nobody (no CAP_SETUID, or no such id here)";
            case cannotReach: return "the user nobody cannot reach the temporary folder " + dir.path();
            case stillOverrides: return "permission bits do not bind the user nobody either";
            default: break;
        }
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the body, run as nobody, failed (its messages are above); wait status " << status;
    return "";
}

} // namespace ostrel::testing
