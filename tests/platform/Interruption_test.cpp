// The interruption guard in a child process each, since it changes the
// process's signal handling and may end the process: an inherited "ignore"
// stays, a noted signal ends the process by that signal, and a process that
// outlives the re-raised signal still never ends as a success.
#include "OstrelPlatform/Interruption.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ostrel::platform {
namespace {

// The wait status of a forked child running `work`, which ends through
// _exit with its result (0 for success) unless a signal ends it first.
int statusOfChild(const std::function<int()>& work) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(work());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return status;
}

bool ignored(int signal) {
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler == SIG_IGN;
}

void setDisposition(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

extern "C" void callersHandler(int) {}

TEST(InterruptionGuard, ANotedSignalEndsTheProcessByThatSignal) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        int status = statusOfChild([signal] {
            InterruptionGuard guard;
            if (!guard.handles(signal)) return 1;
            ::kill(::getpid(), signal);
            // The work goes on to its next stopping point.
            if (!interrupted() || interruptingSignal() != signal) return 2;
            guard.endIfInterrupted();
            return 3;
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(signal) << " status " << status;
        EXPECT_EQ(WTERMSIG(status), signal);
    }
}

TEST(InterruptionGuard, AnInheritedIgnoreStaysIgnored) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        int status = statusOfChild([signal] {
            setDisposition(signal, SIG_IGN);
            InterruptionGuard guard;
            if (guard.handles(signal)) return 1;
            if (!ignored(signal)) return 2;
            ::kill(::getpid(), signal);
            if (interrupted()) return 3;
            guard.endIfInterrupted();
            return ignored(signal) ? 0 : 4;
        });
        ASSERT_TRUE(WIFEXITED(status)) << strsignal(signal) << " status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << strsignal(signal);
    }
}

TEST(InterruptionGuard, ARaisedSignalThatDoesNotEndTheProcessStillEndsIt) {
    // A handler of the caller's catches the re-raised signal: the status
    // still says "stopped by SIGTERM", never success.
    int status = statusOfChild([] {
        setDisposition(SIGTERM, callersHandler);
        InterruptionGuard guard;
        ::kill(::getpid(), SIGTERM);
        if (!interrupted()) return 1;
        guard.endIfInterrupted();
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);

    // The work blocked the signal after it was noted: it is unblocked to end
    // the process rather than staying pending.
    status = statusOfChild([] {
        InterruptionGuard guard;
        ::kill(::getpid(), SIGTERM);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &set, nullptr);
        guard.endIfInterrupted();
        return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

} // namespace
} // namespace ostrel::platform
