// Runs one piece of work in two or more processes at once, for tests that
// check that concurrent writers to one file lose nothing, and one piece of
// work in a child given a deadline, for tests that a call never waits.
#pragma once

#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace ostrel::testing {

// `work("child")` in a forked process while this one runs `work("parent")`;
// succeeds when both returned true. The child leaves through _exit, so it
// never runs the rest of the test program.
inline ::testing::AssertionResult runInTwoProcesses(const std::function<bool(const std::string& who)>& work) {
    const pid_t child = ::fork();
    if (child < 0) return ::testing::AssertionFailure() << "fork failed";
    if (child == 0) ::_exit(work("child") ? 0 : 1);
    const bool parentOK = work("parent");
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return ::testing::AssertionFailure() << "waitpid failed";
    if (!WIFEXITED(status)) return ::testing::AssertionFailure() << "the child process did not exit";
    if (WEXITSTATUS(status) != 0) return ::testing::AssertionFailure() << "the child process's work failed";
    if (!parentOK) return ::testing::AssertionFailure() << "the parent process's work failed";
    return ::testing::AssertionSuccess();
}

// `work(i)` in `count` forked processes at once, i from 0; succeeds when
// every one returned true. Each child leaves through _exit.
inline ::testing::AssertionResult runInProcesses(int count, const std::function<bool(int index)>& work) {
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t child = ::fork();
        if (child < 0) break;
        if (child == 0) ::_exit(work(i) ? 0 : 1);
        children.push_back(child);
    }
    int failed = 0;
    for (pid_t child : children) {
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    if (static_cast<int>(children.size()) != count) return ::testing::AssertionFailure() << "fork failed";
    if (failed != 0) return ::testing::AssertionFailure() << failed << " of " << count << " processes failed";
    return ::testing::AssertionSuccess();
}

// `work()` in a forked child that must end within `seconds`; succeeds when it
// did and returned true. A child still running at the deadline, waiting on
// what it should never wait for, is killed and the test fails rather than
// hangs.
inline ::testing::AssertionResult finishesWithin(double seconds, const std::function<bool()>& work) {
    const pid_t child = ::fork();
    if (child < 0) return ::testing::AssertionFailure() << "fork failed";
    if (child == 0) ::_exit(work() ? 0 : 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return ::testing::AssertionFailure() << "still waiting after " << seconds << " s";
    }
    if (ended != child || !WIFEXITED(status)) return ::testing::AssertionFailure() << "the child process did not exit";
    if (WEXITSTATUS(status) != 0) return ::testing::AssertionFailure() << "the child process's work failed";
    return ::testing::AssertionSuccess();
}

} // namespace ostrel::testing
