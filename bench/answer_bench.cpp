// Benchmark of `ostrel-cli answer` as an agent runs it: one child process per
// ask over a generated folder of 5,000 transcripts (about 150 MB, the search
// benchmark's generator) with a config.json, for a prose, a commitments, a
// decisions and a skill ask. One warm-up run, then the median wall time and
// the largest peak resident size of five runs, beside the 1,500 ms budget of
// one ask.
//   answer_bench [transcripts]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TranscriptCorpus.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double budgetMilliseconds = 1500;

struct Run {
    double milliseconds = 0;
    long peakKilobytes = 0;
    int status = -1;
};

Run runChild(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    Clock::time_point start = Clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Run run;
    run.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    run.peakKilobytes = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

int main(int argc, char** argv) {
    const size_t count = argc > 1 ? static_cast<size_t>(std::atol(argv[1])) : 5000;
    fs::path root = fs::temp_directory_path() / ("ostrel-answer-bench-" + std::to_string(::getpid()));
    fs::path folder = root / "transcripts";
    fs::path support = root / "support";
    fs::create_directories(folder);
    fs::create_directories(support);

    ostrel::bench::Generator generator(42);
    size_t bytes = 0;
    for (size_t i = 0; i < count; ++i) {
        std::string text = generator.transcript(i);
        bytes += text.size();
        std::ofstream(folder / ("meeting-" + std::to_string(i) + ".md"), std::ios::binary) << text;
    }
    std::ofstream(support / "config.json")
        << "{\"output_folder_display_path\": \"" << folder.string() << "\", \"user_name\": \"Dana Ortiz\"}\n";
    std::printf("%zu transcripts, %.1f MB, in %s\n", count, static_cast<double>(bytes) / 1e6, folder.c_str());

    struct Ask {
        const char* label;
        const char* question;
    };
    const Ask asks[] = {
        {"prose", "pricing budget for the onboarding flow"},
        {"commitments", "what did I commit to about the roadmap"},
        {"decisions", "what did we decide about pricing"},
        {"skill", "/prep my last 3 meetings with Lee Chen"},
    };
    bool failed = false;
    for (const Ask& ask : asks) {
        std::vector<std::string> arguments{OSTREL_CLI_PROGRAM, "answer", ask.question, "--support-dir",
                                           support.string(),   "--now",  "2026-12-31"};
        runChild(arguments); // warm-up: the page cache holds the folder afterwards
        std::vector<double> times;
        long peak = 0;
        for (int i = 0; i < 5; ++i) {
            Run run = runChild(arguments);
            if (run.status != 0) failed = true;
            times.push_back(run.milliseconds);
            peak = std::max(peak, run.peakKilobytes);
        }
        std::sort(times.begin(), times.end());
        double median = times[times.size() / 2];
        std::printf("%-12s median %7.1f ms (%.2f of the %.0f ms budget), peak RSS %.1f MB\n", ask.label, median,
                    median / budgetMilliseconds, budgetMilliseconds, static_cast<double>(peak) / 1024.0);
    }
    fs::remove_all(root);
    if (failed) std::printf("some runs failed\n");
    return failed ? 1 : 0;
}
