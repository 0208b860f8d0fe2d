// Benchmark of `ostrel-cli answer` as an agent runs it: one child process per
// ask over a folder of 20,000 transcripts of 150 turns (about 530 MB, made by
// ../shared/tools/gen_corpus.py, whose vocabulary puts common words in nearly
// every file), each question paired in the same run with the single-threaded
// ripgrep that reads what it must. One warm-up run, then five of each (or
// --runs) taken in turn; the medians and fastest runs, their ratios, and the
// largest peak resident size of the answers, beside the 1,500 ms budget of
// one ask; and a skill ask's time as a ratio to a plain ask of the same
// words, beside its budget of 1.5. Pin it to one processor (taskset) to time
// it single-threaded.
// The same asks run over the folder in three languages: as generated
// (ASCII), and localised by bench/localise_corpus.py into German and into a
// mix of Turkish, Greek, Russian, Japanese and Hindi words; over those two
// the asks are also put in the folder's own words.
//   answer_bench [--language ascii|german|mixed]... [--folder LANGUAGE=DIR]...
//                [--runs N] [--rg-threads N] [transcripts [folder]]
// Every language by default. The generator is the OSTREL_GEN_CORPUS named
// at configure time, or the one the environment variable of that name gives
// (OSTREL_LOCALISE_CORPUS likewise); OSTREL_CLI names another ostrel-cli to
// time, as an earlier build to compare with.
// A folder given is where the transcripts are generated once and kept (and
// reused when it already holds that many transcripts): its "transcripts"
// for ASCII, "transcripts-german" and "transcripts-mixed" for the others;
// without one, temporary folders are made and removed. --folder names a
// ready folder of transcripts for one language, read and never written.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "BenchTiming.h"
#include "ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using ostrel::bench::ChildRun;
using ostrel::bench::fastest;
using ostrel::bench::fromEnvironment;
using ostrel::bench::median;
using ostrel::bench::runChild;

constexpr double budgetMilliseconds = 1500;
constexpr double skillBudgetRatio = 1.5;
int runs = 5; // --runs N
// --rg-threads N: each ripgrep also runs with N threads, in the same turn,
// for a pool of as many threads (the run is pinned to N processors).
int rgThreads = 0;

std::vector<std::string> withThreads(std::vector<std::string> command, int threads) {
    for (std::string& argument : command) {
        if (argument == "-j1") argument = "-j" + std::to_string(threads);
    }
    return command;
}

size_t countTranscripts(const fs::path& folder) {
    size_t count = 0;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::end(it); it.increment(error)) {
        if (it->is_regular_file() && it->path().extension() == ".md") ++count;
    }
    return count;
}

// Generates `count` transcripts into `folder` in `language`; false when a script fails.
bool generate(const fs::path& folder, size_t count, const std::string& language) {
    fs::remove_all(folder);
    const std::string generator = fromEnvironment("OSTREL_GEN_CORPUS", OSTREL_GEN_CORPUS);
    std::vector<std::string> commands = {"python3 '" + generator + "' '" + folder.string() + "' " +
                                         std::to_string(count) + " 150"};
    if (language != "ascii") {
        const std::string localiser = fromEnvironment("OSTREL_LOCALISE_CORPUS", OSTREL_LOCALISE_CORPUS);
        commands.push_back("python3 '" + localiser + "' '" + folder.string() + "' " + language);
    }
    std::printf("generating %zu %s transcripts in %s\n", count, language.c_str(), folder.c_str());
    std::fflush(stdout);
    for (const std::string& command : commands) {
        if (std::system(command.c_str()) != 0) {
            std::printf("could not run %s\n", command.c_str());
            return false;
        }
    }
    return true;
}

std::string ratioOf(double ours, double theirs) {
    if (theirs <= 0) return "-";
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", ours / theirs);
    return text;
}

// Runs every ask over one folder; false when some answer failed.
bool benchmark(const std::string& language, const fs::path& folder, const fs::path& support) {
    std::ofstream(support / "config.json")
        << "{\"output_folder_display_path\": \"" << folder.string() << "\", \"user_name\": \"Dana Reyes\"}\n";
    std::printf("\n== %s: %zu transcripts in %s\n", language.c_str(), countTranscripts(folder), folder.c_str());

    struct Ask {
        const char* question;
        std::vector<std::string> ripgrep; // what ripgrep must read for the same answer; none for a skill ask
    };
    const std::string where = folder.string();
    std::vector<Ask> asks = {
        {"zephyrine", {"rg", "-j1", "-i", "-l", "-F", "zephyrine", where}},
        {"pricing launch roadmap", {"rg", "-j1", "-i", "-c", "-e", "pricing", "-e", "launch", "-e", "roadmap", where}},
        {"what did Dana say about the budget", {"rg", "-j1", "-i", "-c", "-e", "dana", "-e", "budget", where}},
        {"what did we decide about pricing", {"rg", "-j1", "-i", "-l", "-F", "pricing", where}},
        {"what did I commit to about the roadmap", {"rg", "-j1", "-i", "-l", "-F", "roadmap", where}},
        {"quillwort budget", {"rg", "-j1", "-i", "-c", "-e", "quillwort", "-e", "budget", where}},
        {"pricing in my last 5 meetings", {"rg", "-j1", "-i", "-l", "-F", "pricing", where}},
        {"/prep my last 3 meetings with Dana", {}},
        {"Omar", {"rg", "-j1", "-i", "-l", "-F", "omar", where}},
        {"/prep Omar", {}},
    };
    // Questions in the folder's own words, whose keywords are beyond ASCII
    // or folded to ASCII from it.
    auto common = [&](std::vector<std::string> words) {
        std::vector<std::string> command{"rg", "-j1", "-i", "-c"};
        for (std::string& word : words) {
            command.emplace_back("-e");
            command.push_back(std::move(word));
        }
        command.push_back(where);
        return command;
    };
    if (language == "german") {
        asks.push_back({"Pr\u00fcfung Budgetplanung", common({"pr\u00fcfung", "budgetplanung"})});
        asks.push_back({"Stra\u00dfe", common({"stra\u00dfe"})});
        asks.push_back({"Ma\u00dfnahme K\u00fcndigung", common({"ma\u00dfnahme", "k\u00fcndigung"})});
    } else if (language == "mixed") {
        asks.push_back({"\u0431\u044e\u0434\u0436\u0435\u0442", common({"\u0431\u044e\u0434\u0436\u0435\u0442"})});
        asks.push_back({"\u4e88\u7b97\u6848", common({"\u4e88\u7b97"})});
        asks.push_back({"\u4e88\u7b97\u6848 \u0431\u044e\u0434\u0436\u0435\u0442",
                        common({"\u4e88\u7b97", "\u0431\u044e\u0434\u0436\u0435\u0442"})});
        asks.push_back({"\u03c3\u03bf\u03c6\u03cc\u03c2 \u0130stanbul",
                        common({"\u03c3\u03bf\u03c6\u03cc\u03c2", "\u0130stanbul"})});
        asks.push_back({"\u092c\u0948\u0920\u0915", common({"\u092c\u0948\u0920\u0915"})});
        asks.push_back({"\u03a9\u03bc\u03ad\u03b3\u03b1",
                        {"rg", "-j1", "-i", "-l", "-F", "\u03a9\u03bc\u03ad\u03b3\u03b1", where}});
    }
    // A skill ask lists its material beside a plain ask of the same words:
    // the pairs whose ratio is held to skillBudgetRatio.
    const std::vector<std::pair<std::string, std::string>> skillPairs = {{"/prep Omar", "Omar"}};
    std::map<std::string, double> medians;
    std::printf("%-40s %9s %9s %9s %9s %6s %6s %8s %7s", "question", "answer ms", "(min)", "rg -j1 ms", "(min)",
                "ratio", "(min)", "peak MB", "budget");
    if (rgThreads > 0) std::printf(" %9s %6s", ("rg -j" + std::to_string(rgThreads)).c_str(), "ratio");
    std::printf("\n");
    const std::string program = fromEnvironment("OSTREL_CLI", OSTREL_CLI_PROGRAM);
    bool failed = false;
    for (const Ask& ask : asks) {
        const std::vector<std::string> answer{program,          "answer", ask.question, "--support-dir",
                                              support.string(), "--now",  "2026-12-31"};
        // Warm-up: the page cache holds the folder afterwards.
        runChild(answer);
        if (!ask.ripgrep.empty()) runChild(ask.ripgrep);
        std::vector<double> ours;
        std::vector<double> theirs;
        std::vector<double> theirsThreaded;
        long peak = 0;
        for (int i = 0; i < runs; ++i) {
            const ChildRun run = runChild(answer);
            if (run.status != 0) failed = true;
            ours.push_back(run.milliseconds);
            peak = std::max(peak, run.peakKilobytes);
            if (!ask.ripgrep.empty()) theirs.push_back(runChild(ask.ripgrep).milliseconds);
            if (!ask.ripgrep.empty() && rgThreads > 0)
                theirsThreaded.push_back(runChild(withThreads(ask.ripgrep, rgThreads)).milliseconds);
        }
        const double oursMs = median(ours);
        const double theirsMs = median(theirs);
        medians[ask.question] = oursMs;
        std::printf("%-40s %9.1f %9.1f %9.1f %9.1f %6s %6s %8.1f %7.2f", ask.question, oursMs, fastest(ours), theirsMs,
                    fastest(theirs), ratioOf(oursMs, theirsMs).c_str(), ratioOf(fastest(ours), fastest(theirs)).c_str(),
                    static_cast<double>(peak) / 1024.0, oursMs / budgetMilliseconds);
        if (rgThreads > 0)
            std::printf(" %9.1f %6s", median(theirsThreaded), ratioOf(oursMs, median(theirsThreaded)).c_str());
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf(
        "medians (and fastest) of %d runs each, taken in turn; ratio = answer / rg; budget = answer / %.0f ms\n", runs,
        budgetMilliseconds);
    for (const auto& [skill, plain] : skillPairs) {
        std::printf("skill ask %s / plain ask %s: %s (at most %.1f)\n", skill.c_str(), plain.c_str(),
                    ratioOf(medians[skill], medians[plain]).c_str(), skillBudgetRatio);
    }
    return !failed;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> languages;
    std::map<std::string, fs::path> ready;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--language" && i + 1 < argc) {
            languages.emplace_back(argv[++i]);
        } else if (argument == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--rg-threads" && i + 1 < argc) {
            rgThreads = std::max(1, std::atoi(argv[++i]));
        } else if (argument == "--folder" && i + 1 < argc) {
            const std::string given = argv[++i];
            const size_t equals = given.find('=');
            if (equals == std::string::npos) {
                std::printf("--folder takes LANGUAGE=DIR\n");
                return 2;
            }
            ready[given.substr(0, equals)] = given.substr(equals + 1);
        } else {
            positional.push_back(argument);
        }
    }
    for (const std::string& language : languages) {
        if (language != "ascii" && language != "german" && language != "mixed") {
            std::printf("unknown language %s: ascii, german or mixed\n", language.c_str());
            return 2;
        }
    }
    if (languages.empty()) languages = {"ascii", "german", "mixed"};
    const size_t count = !positional.empty() ? static_cast<size_t>(std::atol(positional[0].c_str())) : 20000;
    const bool kept = positional.size() > 1;
    const fs::path root = kept ? fs::path(positional[1])
                               : fs::temp_directory_path() / ("ostrel-answer-bench-" + std::to_string(::getpid()));
    const fs::path support = root / "support";
    fs::create_directories(support);
    bool failed = false;
    for (const std::string& language : languages) {
        fs::path folder;
        if (auto given = ready.find(language); given != ready.end()) {
            folder = given->second;
        } else {
            folder = root / (language == "ascii" ? std::string("transcripts") : "transcripts-" + language);
            if (countTranscripts(folder) != count && !generate(folder, count, language)) return 1;
        }
        if (!benchmark(language, folder, support)) failed = true;
    }
    if (!kept) fs::remove_all(root);
    if (failed) std::printf("some runs failed\n");
    return failed ? 1 : 0;
}
