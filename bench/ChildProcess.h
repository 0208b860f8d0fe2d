// The benchmarks that time a program as its callers start it: one child
// process a run, its output thrown away, with its wall and processor time and
// its peak resident size.
#pragma once

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchTiming.h"

namespace ostrel::bench {

struct ChildRun {
    double milliseconds = 0;
    double cpuMilliseconds = 0; // user and system: what a shared machine's load does not add
    long peakKilobytes = 0;
    int status = -1;
};

// One child, the program looked up on PATH, its output thrown away. Its
// standard input is `inputFile` ("": the bench's own); `environment` entries
// are added to the bench's own.
inline ChildRun runChild(const std::vector<std::string>& arguments, const std::string& inputFile = "",
                         const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
        if (!inputFile.empty()) ::dup2(::open(inputFile.c_str(), O_RDONLY), 0);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    ChildRun run;
    run.milliseconds = millisecondsSince(start);
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    run.cpuMilliseconds = ms(usage.ru_utime) + ms(usage.ru_stime);
    run.peakKilobytes = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The environment variable `name` where it is set and not empty, else `fallback`:
// how a bench is pointed at another build to compare with.
inline std::string fromEnvironment(const char* name, const char* fallback) {
    const char* given = std::getenv(name);
    return given != nullptr && *given != '\0' ? given : fallback;
}

} // namespace ostrel::bench
