// Benchmark of `ostrel-cli moves --json` and `moves render` as a user runs
// them: one child process a run over a generated transcripts folder of 50 or
// 500 meetings, each of 1,500 turns with a prepare sidecar of five moves
// citing twelve claims of two turns each. Every folder comes twice: with
// every cited turn id exact, and with one turn added at the top of every
// transcript, so that each cited id has moved one place and is found by its
// hash. Each run is paired in the same run with the single-threaded ripgrep
// reading the same transcripts and sidecars. One warm-up run, then five of
// each (or --runs) in turn; the medians, their ratio, the time per meeting
// (flat when the work grows linearly) and the largest peak resident size,
// beside the targets of 500 ms and 64 MB at 50 meetings. OSTREL_CLI names
// another ostrel-cli to time, as an earlier build to compare with.
//   moves_bench [--runs N] [--meetings N]... [folder]
// A folder given is where the folders are generated and kept (and reused);
// without one, a temporary folder is made and removed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "BenchTiming.h"
#include "ChildProcess.h"
#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelMarkdownKit/TurnIdentity.h"
#include "OstrelMemoryKit/Prepare/PrepareMapping.h"
#include "OstrelMemoryKit/Prepare/PrepareSidecar.h"

namespace {

namespace fs = std::filesystem;
using namespace ostrel;
using ostrel::bench::ChildRun;
using ostrel::bench::fromEnvironment;
using ostrel::bench::median;
using ostrel::bench::runChild;

constexpr double targetMilliseconds = 500;
constexpr double targetMegabytes = 64;
constexpr size_t turnsPerMeeting = 1500;
constexpr size_t movesPerMeeting = 5;
constexpr size_t claimsPerMove = 12;
int runs = 5;

const std::vector<std::string> words = {"the",      "release",  "date",     "we",       "can",      "still", "make",
                                        "Thursday", "but",      "QA",       "needs",    "build",    "by",    "tomorrow",
                                        "pricing",  "customer", "renewal",  "budget",   "flow",     "next",  "sprint",
                                        "agreed",   "deck",     "review",   "latency",  "vendor",   "owner", "launch",
                                        "scope",    "risk",     "forecast", "contract", "dashboard"};
const std::vector<std::string> speakers = {"Me", "Dana Reyes", "Omar Haddad", "Priya Nair"};

std::string sentence(std::mt19937& rng, size_t minWords, size_t maxWords) {
    std::string out;
    const size_t n = std::uniform_int_distribution<size_t>(minWords, maxWords)(rng);
    for (size_t i = 0; i < n; ++i) out.append(i > 0 ? " " : "").append(words[rng() % words.size()]);
    return out + ".";
}

std::string meetingKey(size_t index) {
    char key[32];
    std::snprintf(key, sizeof key, "m-%016zx", 0x5a00000000000000 + index);
    return key;
}

std::string dateOf(size_t index) {
    // Newest first, one meeting a day back from 2026-12-14 (28 days a month is plenty for a bench).
    const size_t back = index;
    const int year = 2026 - static_cast<int>(back / 336);
    const int month = 12 - static_cast<int>(back % 336 / 28);
    const int day = 28 - static_cast<int>(back % 28);
    char date[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
    return date;
}

std::string frontMatter(const std::string& title, const std::string& date) {
    return "---\ntitle: " + title + "\ndate: " + date + "\nstarted_at: " + date +
           "T10:00:00Z\nparticipants:\n  - Dana Reyes\n  - Omar Haddad\n  - Priya Nair\nduration_min: 90\n"
           "source: Ostrel\nasr: done\n---\n\n## Notes\n\n_(User-added context. Empty until the user types here in "
           "the Library window.)_\n\n## Transcript\n\n";
}

PrepareMove move(std::mt19937& rng, size_t index, const std::vector<std::string>& ids) {
    PrepareMove out{.key = "move-" + std::to_string(index),
                    .commitmentIDs = {"c-" + std::to_string(10000000 + index)},
                    .kind = PrepareMoveKind::prompt,
                    .stance = PrepareStance::stated,
                    .title = sentence(rng, 3, 6),
                    .recipients = {"Dana Reyes"}};
    for (size_t c = 0; c < claimsPerMove; ++c) {
        PrepareClaim claim{.id = "k" + std::to_string(c), .gist = sentence(rng, 6, 12)};
        const size_t at = rng() % (ids.size() - 3);
        claim.turnIDs = {ids[at], ids[at + 1 + rng() % 2]};
        out.claims.push_back(std::move(claim));
    }
    PrepareBlock block{.id = "ask", .label = "Ask"};
    for (size_t l = 0; l < claimsPerMove / 3; ++l)
        block.lines.push_back({.id = "l" + std::to_string(l),
                               .text = sentence(rng, 7, 12),
                               .claimIDs = {"k" + std::to_string(3 * l), "k" + std::to_string(3 * l + 1),
                                            "k" + std::to_string(3 * l + 2)}});
    out.blocks.push_back(std::move(block));
    return out;
}

// Writes the folder; answers the id of the newest meeting's first move.
std::string generate(const fs::path& folder, size_t meetings, bool moved) {
    fs::remove_all(folder);
    fs::create_directories(folder / ".ostrel/prepare");
    std::mt19937 rng(20261217);
    std::string firstMove;
    for (size_t i = 0; i < meetings; ++i) {
        const std::string date = dateOf(i);
        const std::string title = "Planning sync " + std::to_string(i);
        std::string body;
        for (size_t t = 0; t < turnsPerMeeting; ++t)
            body += "**" + speakers[t % speakers.size()] + ":** " + sentence(rng, 8, 20) + "\n\n";
        const std::string name = date + "-planning-sync-" + std::to_string(i) + ".md";
        const std::string text = frontMatter(title, date) + body;
        const auto document = MarkdownTranscriptParser::parse(text);
        if (!document) return "";
        const std::vector<std::string> ids = TranscriptTurnID::ids(document->turns);
        // The moved folder: one turn more at the top after the moves were prepared.
        std::ofstream(folder / name, std::ios::binary)
            << (moved ? frontMatter(title, date) + "**Me:** One more thing before we start.\n\n" + body : text);

        PrepareSidecar sidecar{
            .meetingKey = meetingKey(i),
            .contentFingerprint = "0123456789abcdef",
            .relativePath = name,
            .title = title,
            .date = date,
            .preparedAt = platform::Instant{1796150400.0 - static_cast<double>(i) * 86400},
            .route = "ostrel",
            .model = "claude-sonnet-4-6",
            .recipeVersion = "prepare/v1",
            .inputHash = "sha256:8078b31d32404de4852d21da431a1fcb47a27865b526b4c7f7c726c1b496abdf",
        };
        for (size_t m = 0; m < movesPerMeeting; ++m) sidecar.output.moves.push_back(move(rng, m, ids));
        std::ofstream(folder / ".ostrel/prepare" / PrepareSidecar::fileName(sidecar.meetingKey), std::ios::binary)
            << PrepareSidecar::encode(sidecar);
        if (i == 0) firstMove = PrepareMapping::moves(sidecar).front().id;
    }
    return firstMove;
}

struct Timed {
    double milliseconds = 0;
    double cpuMilliseconds = 0; // user and system: what a shared machine's load does not add
    double reference = 0;
    double peakMegabytes = 0;
    bool failed = false;
};

Timed time(const std::vector<std::string>& command, const std::vector<std::string>& reference) {
    runChild(command);
    runChild(reference);
    std::vector<double> ours;
    std::vector<double> oursCpu;
    std::vector<double> theirs;
    Timed out;
    for (int i = 0; i < runs; ++i) {
        const ChildRun run = runChild(command);
        if (run.status != 0 && !out.failed) std::printf("exit status %d: %s ...\n", run.status, command[1].c_str());
        out.failed = out.failed || run.status != 0;
        ours.push_back(run.milliseconds);
        oursCpu.push_back(run.cpuMilliseconds);
        out.peakMegabytes = std::max(out.peakMegabytes, static_cast<double>(run.peakKilobytes) / 1024.0);
        theirs.push_back(runChild(reference).milliseconds);
    }
    out.milliseconds = median(ours);
    out.cpuMilliseconds = median(oursCpu);
    out.reference = median(theirs);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<size_t> sizes;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--meetings" && i + 1 < argc)
            sizes.push_back(static_cast<size_t>(std::max(1, std::atoi(argv[++i]))));
        else
            positional.push_back(argument);
    }
    if (sizes.empty()) sizes = {50, 500};
    const bool kept = !positional.empty();
    const fs::path root = kept ? fs::path(positional[0])
                               : fs::temp_directory_path() / ("ostrel-moves-bench-" + std::to_string(::getpid()));
    const fs::path support = root / "support";
    fs::create_directories(support);
    const std::string program = fromEnvironment("OSTREL_CLI", OSTREL_CLI_PROGRAM);

    std::printf("%-22s %-7s %9s %9s %9s %6s %8s %8s %7s %7s\n", "folder", "command", "ms", "cpu ms", "rg -j1 ms",
                "ratio", "ms/mtg", "peak MB", "time", "memory");
    bool failed = false;
    for (const size_t meetings : sizes) {
        for (const bool moved : {false, true}) {
            const std::string label = std::to_string(meetings) + (moved ? " meetings, moved" : " meetings, exact");
            const fs::path folder = root / (std::to_string(meetings) + (moved ? "-moved" : "-exact"));
            const std::string id = generate(folder, meetings, moved);
            if (id.empty()) {
                std::printf("could not generate %s\n", folder.c_str());
                return 1;
            }
            const std::vector<std::string> reference{"rg", "-j1", "--hidden", "-c", "-F", "turn_ids", folder.string()};
            const std::vector<std::string> list{program,  "moves",         "--folder",      folder.string(),
                                                "--json", "--support-dir", support.string()};
            const std::vector<std::string> render{program,    "moves",         "render",        id,
                                                  "--folder", folder.string(), "--support-dir", support.string()};
            for (const auto& [name, command] : {std::pair{"moves", list}, std::pair{"render", render}}) {
                const Timed timed = time(command, reference);
                failed = failed || timed.failed;
                // Against the targets, scaled to the folder's size.
                const double scale = static_cast<double>(meetings) / 50.0;
                std::printf("%-22s %-7s %9.1f %9.1f %9.1f %6.2f %8.2f %8.1f %7.2f %7.2f\n", label.c_str(), name,
                            timed.milliseconds, timed.cpuMilliseconds, timed.reference,
                            timed.milliseconds / timed.reference, timed.milliseconds / static_cast<double>(meetings),
                            timed.peakMegabytes, timed.milliseconds / (targetMilliseconds * scale),
                            timed.peakMegabytes / (targetMegabytes * scale));
            }
        }
    }
    std::printf(
        "medians of %d runs each, taken in turn (cpu: user and system); ratio = ostrel / rg; time and memory = "
        "measured / target "
        "(%.0f ms, %.0f MB at 50 meetings, scaled linearly)\n",
        runs, targetMilliseconds, targetMegabytes);
    if (!kept) fs::remove_all(root);
    if (failed) std::printf("some runs failed\n");
    return failed ? 1 : 0;
}
