// Benchmark of `ostrel-cli answer` as an agent runs it: one child process per
// ask over a folder of 20,000 transcripts of 150 turns (about 530 MB, made by
// ../shared/tools/gen_corpus.py, whose vocabulary puts common words in nearly
// every file), each question paired in the same run with the single-threaded
// ripgrep that reads what it must. One warm-up run, then five of each taken
// in turn; the medians, their ratio, and the largest peak resident size of
// the answers, beside the 1,500 ms budget of one ask.
//   answer_bench [transcripts [folder]]
// The generator is the OSTREL_GEN_CORPUS named at configure time, or the
// one the environment variable of that name gives; OSTREL_CLI names another
// ostrel-cli to time, as an earlier build to compare with.
// A folder given is generated once and kept (and reused when it already
// holds that many transcripts); without one, a temporary folder is made and
// removed.
#include <algorithm>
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

#include "BenchTiming.h"

namespace {

namespace fs = std::filesystem;
using ostrel::bench::Clock;
using ostrel::bench::median;
using ostrel::bench::millisecondsSince;

constexpr double budgetMilliseconds = 1500;
constexpr int runs = 5;

struct Run {
    double milliseconds = 0;
    long peakKilobytes = 0;
    int status = -1;
};

// One child, its output thrown away; `program` is looked up on PATH.
Run runChild(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    Clock::time_point start = Clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Run run;
    run.milliseconds = millisecondsSince(start);
    run.peakKilobytes = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

size_t countTranscripts(const fs::path& folder) {
    size_t count = 0;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::end(it); it.increment(error)) {
        if (it->is_regular_file() && it->path().extension() == ".md") ++count;
    }
    return count;
}

} // namespace

int main(int argc, char** argv) {
    const size_t count = argc > 1 ? static_cast<size_t>(std::atol(argv[1])) : 20000;
    const bool kept = argc > 2;
    const fs::path root =
        kept ? fs::path(argv[2]) : fs::temp_directory_path() / ("ostrel-answer-bench-" + std::to_string(::getpid()));
    const fs::path folder = root / "transcripts";
    const fs::path support = root / "support";
    fs::create_directories(support);
    if (countTranscripts(folder) != count) {
        fs::remove_all(folder);
        const char* given = std::getenv("OSTREL_GEN_CORPUS");
        const std::string generator = given != nullptr && *given != '\0' ? given : OSTREL_GEN_CORPUS;
        const std::string generate =
            "python3 '" + generator + "' '" + folder.string() + "' " + std::to_string(count) + " 150";
        std::printf("generating %zu transcripts in %s\n", count, folder.c_str());
        std::fflush(stdout);
        if (std::system(generate.c_str()) != 0) {
            std::printf("could not run %s\n", generate.c_str());
            return 1;
        }
    }
    std::ofstream(support / "config.json")
        << "{\"output_folder_display_path\": \"" << folder.string() << "\", \"user_name\": \"Dana Reyes\"}\n";
    std::printf("%zu transcripts in %s\n", count, folder.c_str());

    struct Ask {
        const char* question;
        std::vector<std::string> ripgrep; // what ripgrep must read for the same answer; none for a skill ask
    };
    const std::string where = folder.string();
    const std::vector<Ask> asks = {
        {"zephyrine", {"rg", "-j1", "-i", "-l", "-F", "zephyrine", where}},
        {"pricing launch roadmap", {"rg", "-j1", "-i", "-c", "-e", "pricing", "-e", "launch", "-e", "roadmap", where}},
        {"what did Dana say about the budget", {"rg", "-j1", "-i", "-c", "-e", "dana", "-e", "budget", where}},
        {"what did we decide about pricing", {"rg", "-j1", "-i", "-l", "-F", "pricing", where}},
        {"what did I commit to about the roadmap", {"rg", "-j1", "-i", "-l", "-F", "roadmap", where}},
        {"quillwort budget", {"rg", "-j1", "-i", "-c", "-e", "quillwort", "-e", "budget", where}},
        {"pricing in my last 5 meetings", {"rg", "-j1", "-i", "-l", "-F", "pricing", where}},
        {"/prep my last 3 meetings with Dana", {}},
    };
    std::printf("%-40s %9s %9s %6s %8s %7s\n", "question", "answer ms", "rg -j1 ms", "ratio", "peak MB", "budget");
    const char* givenProgram = std::getenv("OSTREL_CLI");
    const std::string program = givenProgram != nullptr && *givenProgram != '\0' ? givenProgram : OSTREL_CLI_PROGRAM;
    bool failed = false;
    for (const Ask& ask : asks) {
        const std::vector<std::string> answer{program,          "answer", ask.question, "--support-dir",
                                              support.string(), "--now",  "2026-12-31"};
        // Warm-up: the page cache holds the folder afterwards.
        runChild(answer);
        if (!ask.ripgrep.empty()) runChild(ask.ripgrep);
        std::vector<double> ours;
        std::vector<double> theirs;
        long peak = 0;
        for (int i = 0; i < runs; ++i) {
            const Run run = runChild(answer);
            if (run.status != 0) failed = true;
            ours.push_back(run.milliseconds);
            peak = std::max(peak, run.peakKilobytes);
            if (!ask.ripgrep.empty()) theirs.push_back(runChild(ask.ripgrep).milliseconds);
        }
        const double oursMs = median(ours);
        const double theirsMs = median(theirs);
        char ratio[16] = "-";
        if (theirsMs > 0) std::snprintf(ratio, sizeof ratio, "%.2f", oursMs / theirsMs);
        std::printf("%-40s %9.1f %9.1f %6s %8.1f %7.2f\n", ask.question, oursMs, theirsMs, ratio,
                    static_cast<double>(peak) / 1024.0, oursMs / budgetMilliseconds);
    }
    std::printf("medians of %d runs each, taken in turn; ratio = answer / rg; budget = answer / %.0f ms\n", runs,
                budgetMilliseconds);
    if (!kept) fs::remove_all(root);
    if (failed) std::printf("some runs failed\n");
    return failed ? 1 : 0;
}
