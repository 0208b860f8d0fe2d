// Benchmark of the MCP server's search_meetings: the latency of one tool call
// (a full rescan: walk, read, parse, filter, match, encode) over generated
// folders of 1,000 and 5,000 transcripts, beside ripgrep (`rg -i -l`) over the
// same folder for the same words, in the same run; then what recording a call
// in the activity files adds to it.
//   mcp_bench [calls per query]
// Given folders (the committed 20,000-transcript corpora in ASCII, German and
// mixed scripts), it times instead one ostrel-mcp process per call, as an
// agent's client starts it, for a rare word beside `rg -j1 -i -l` and a
// common word beside `rg -j1 -i -c`, taken in turn in the same run: min and
// median of each, their ratio, and the server's largest peak resident size;
// then words of the German and mixed-script folders' own (common there, and
// one found in none), over every folder.
// Pin the run to one processor (taskset) so both sides get one.
//   mcp_bench [calls per query] --folder DIR [--folder DIR]... [--rg-threads N]
// --rg-threads N also runs each rg with N threads in the same turn, for a
// server pinned to N processors.
// OSTREL_MCP names another ostrel-mcp to time, as an earlier build.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "BenchTiming.h"
#include "ChildProcess.h"
#include "CorpusFolder.h"
#include "OstrelMCP/MCPServer.h"
#include "OstrelPlatform/Json.h"

namespace {

using ostrel::bench::ChildRun;
using ostrel::bench::fastest;
using ostrel::bench::median;
using ostrel::bench::millisecondsSince;
using ostrel::bench::runChild;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ostrel::platform::Json;

// ---- Corpus: many short meetings and a few long ones ----------------------------

size_t generate(const std::string& folder, size_t count) {
    return ostrel::bench::writeCorpusFolder(folder, count, {0.2, 0.003, false});
}

// ---- Measurements ---------------------------------------------------------------------

std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Milliseconds of one rg run and the number of files it listed.
std::pair<double, size_t> ripgrep(const std::vector<std::string>& words, const std::string& folder, bool oneThread) {
    std::string command = std::string("rg -i -l --no-messages") + (oneThread ? " -j1" : "");
    for (const std::string& w : words) command.append(" -e ").append(shellQuoted(w));
    command.append(" ").append(shellQuoted(folder)).append(" 2>/dev/null");
    auto start = Clock::now();
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {0, 0};
    size_t files = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) ++files;
    ::pclose(pipe);
    return {millisecondsSince(start), files};
}

struct Query {
    const char* label;
    Json arguments;
    std::vector<std::string> words; // what rg looks for (any of them)
};

void runFolder(const std::string& folder, size_t count, int calls, const std::string& home) {
    auto started = Clock::now();
    size_t bytes = generate(folder, count);
    std::printf("\n%zu transcripts, %.1f MB, generated in %.0f ms\n", count, static_cast<double>(bytes) / 1e6,
                millisecondsSince(started));

    ostrel::MCPServer server(ostrel::platform::now, std::cerr);
    server.resolver = {home, folder};
    // A probe records nothing, so the figures hold only the search.
    server.attribution = ostrel::MCPServer::ActivityAttribution::probe;

    const std::vector<Query> queries = {
        {"pricing (newest)", {{"query", "pricing"}}, {"pricing"}},
        {"kubernetes migration (relevance)",
         {{"query", "kubernetes migration"}, {"sort", "relevance"}},
         {"kubernetes", "migration"}},
        {"\"budget review\" (phrase)", {{"query", "\"budget review\""}}, {"budget review"}},
        {"café + participant", {{"query", "café"}, {"participant", "zoe"}}, {"café"}},
        {"no query, first 20", Json::object(), {"source: Ostrel"}},
    };
    // Warm the page cache for both sides.
    server.toolCall(0, {{"name", "search_meetings"}, {"arguments", Json::object()}});
    ripgrep({"warmup"}, folder, false);

    std::printf("%-36s %10s %7s | %9s %9s %6s | %8s %8s\n", "search_meetings", "ms/call", "total", "rg ms", "rg -j1",
                "files", "ratio", "ratio-j1");
    for (const Query& query : queries) {
        std::vector<double> ours, rg, rgOne;
        int64_t total = 0;
        size_t files = 0;
        for (int i = 0; i < calls; ++i) {
            auto start = Clock::now();
            Json reply = server.toolCall(i, {{"name", "search_meetings"}, {"arguments", query.arguments}});
            std::optional<std::string> line = ostrel::MCPServer::encode(reply);
            ours.push_back(millisecondsSince(start));
            total = reply["result"]["structuredContent"].value("total", int64_t{-1});
            if (!line) total = -2;
            auto [ms, listed] = ripgrep(query.words, folder, false);
            rg.push_back(ms);
            files = listed;
            rgOne.push_back(ripgrep(query.words, folder, true).first);
        }
        double oursMs = median(ours), rgMs = median(rg), rgOneMs = median(rgOne);
        std::printf("%-36s %10.1f %7lld | %9.1f %9.1f %6zu | %7.1fx %7.1fx\n", query.label, oursMs,
                    static_cast<long long>(total), rgMs, rgOneMs, files, rgMs > 0 ? oursMs / rgMs : 0.0,
                    rgOneMs > 0 ? oursMs / rgOneMs : 0.0);
    }
}

// What recording a call adds to it: a cheap call over a small folder, recorded
// and as a probe, and recorded again just after another file got 128 MB of
// data that is not yet on the disk (the activity files must not wait for it).
void runRecording(const std::string& root, int calls) {
    const std::string folder = root + "/transcripts-small";
    const std::string home = root + "/home-recording";
    generate(folder, 20);
    fs::create_directories(home + "/Library/Application Support/Ostrel");
    ostrel::MCPServer server(ostrel::platform::now, std::cerr);
    server.resolver = {home, folder};
    const Json call = {{"name", "list_participants"}, {"arguments", Json::object()}};
    auto timeCalls = [&](ostrel::MCPServer::ActivityAttribution attribution, int count, std::vector<double>& times) {
        server.attribution = attribution;
        for (int i = 0; i < count; ++i) {
            auto start = Clock::now();
            server.toolCall(i, call);
            times.push_back(millisecondsSince(start));
        }
        return times.empty() ? 0.0 : times.back();
    };
    using Attribution = ostrel::MCPServer::ActivityAttribution;
    std::vector<double> warmup, probes, records;
    timeCalls(Attribution::user, 1, warmup);
    // A disk shared with other programs flushes at an uneven pace: short
    // rounds of each kind in turn spread that over both figures.
    for (int round = 0; round < calls * 4; ++round) {
        timeCalls(Attribution::probe, 10, probes);
        timeCalls(Attribution::user, 10, records);
    }
    const double probe = median(probes);
    const double recorded = median(records);
    std::vector<double> pending;
    const std::string block(1 << 20, 'x');
    for (int round = 0; round < 3; ++round) {
        {
            std::ofstream other(root + "/pending", std::ios::binary | std::ios::trunc);
            for (int mb = 0; mb < 128; ++mb) other.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        pending.push_back(timeCalls(Attribution::user, 1, warmup));
        fs::remove(root + "/pending");
    }
    std::printf(
        "\nrecorded call (list_participants, 20 transcripts; median of %zu): probe %.2f ms, recorded %.2f ms, "
        "recorded with 128 MB pending elsewhere %.2f ms\n",
        records.size(), probe, recorded, median(pending));
}

// ---- One process per call, over a given folder ------------------------------------

void runGivenFolders(const std::vector<std::string>& folders, int calls, const std::string& root, int rgThreads) {
    const std::string program = ostrel::bench::fromEnvironment("OSTREL_MCP", OSTREL_MCP_PROGRAM);
    const std::string home = root + "/home-given";
    fs::create_directories(home);
    struct Word {
        const char* label;
        const char* word;
        const char* listing; // rg's flag: -l for a rare word, -c for one in nearly every file
    };
    const std::vector<Word> words = {
        {"rare", "zephyrine", "-l"},
        {"common", "pricing", "-c"},
        {"own", "\u0431\u044e\u0434\u0436\u0435\u0442", "-c"},
        {"own", "\u4e88\u7b97", "-c"},
        {"own", "\u03c3\u03bf\u03c6\u03cc\u03c2", "-c"},
        {"own", "Stra\u00dfe", "-c"},
        {"own-rare", "\u03a9\u03bc\u03ad\u03b3\u03b1", "-l"},
    };
    std::printf(
        "one ostrel-mcp per call (%s), %d calls each, taken in turn with rg; wall min / median ms, "
        "then median cpu ms (user + system)\n",
        program.c_str(), calls);
    std::printf("%-12s %-10s %17s %17s %13s %7s %7s %6s %8s", "folder", "query", "search_meetings", "rg -j1 -i",
                "ratio", "cpu ms", "rg cpu", "ratio", "peak MB");
    if (rgThreads > 0) std::printf(" %17s %13s", ("rg -j" + std::to_string(rgThreads)).c_str(), "ratio");
    std::printf("\n");
    bool failed = false;
    for (const std::string& folder : folders) {
        for (const Word& word : words) {
            const std::string request = root + "/request-" + word.label + "-" + word.word + ".json";
            std::ofstream(request) << Json{{"jsonrpc", "2.0"},
                                           {"id", 1},
                                           {"method", "tools/call"},
                                           {"params",
                                            {{"name", "search_meetings"}, {"arguments", {{"query", word.word}}}}}}
                                          .dump()
                                   << "\n";
            const std::vector<std::string> ours{program, "--transcripts-folder", folder};
            const std::vector<std::string> theirs{"rg", "-j1", "-i", word.listing, "-F", word.word, folder};
            const std::vector<std::pair<std::string, std::string>> environment{{"HOME", home},
                                                                               {"OSTREL_CONNECT_PROBE", "1"}};
            // Warm-up: the page cache holds the folder afterwards.
            runChild(ours, request, environment);
            runChild(theirs, "/dev/null");
            std::vector<double> oursMs, theirsMs, oursCpu, theirsCpu, threadedMs;
            const std::vector<std::string> threaded{
                "rg", "-j" + std::to_string(std::max(rgThreads, 1)), "-i", word.listing, "-F", word.word, folder};
            long peak = 0;
            for (int i = 0; i < calls; ++i) {
                const ChildRun run = runChild(ours, request, environment);
                if (run.status != 0) failed = true;
                oursMs.push_back(run.milliseconds);
                oursCpu.push_back(run.cpuMilliseconds);
                peak = std::max(peak, run.peakKilobytes);
                const ChildRun rg = runChild(theirs, "/dev/null");
                theirsMs.push_back(rg.milliseconds);
                theirsCpu.push_back(rg.cpuMilliseconds);
                if (rgThreads > 0) threadedMs.push_back(runChild(threaded, "/dev/null").milliseconds);
            }
            const std::string name = fs::path(folder).filename().string();
            std::printf("%-12s %-10s %7.0f / %7.0f %7.0f / %7.0f %5.2f / %5.2f %7.0f %7.0f %6.2f %8.1f", name.c_str(),
                        word.word, fastest(oursMs), median(oursMs), fastest(theirsMs), median(theirsMs),
                        fastest(oursMs) / fastest(theirsMs), median(oursMs) / median(theirsMs), median(oursCpu),
                        median(theirsCpu), median(oursCpu) / median(theirsCpu), static_cast<double>(peak) / 1024.0);
            if (rgThreads > 0)
                std::printf("       %7.0f / %7.0f %5.2f / %5.2f", fastest(threadedMs), median(threadedMs),
                            fastest(oursMs) / fastest(threadedMs), median(oursMs) / median(threadedMs));
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    if (failed) std::printf("some calls failed\n");
}

} // namespace

int main(int argc, char** argv) {
    const int calls = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<std::string> folders;
    int rgThreads = 0;
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--folder")
            folders.push_back(argv[++i]);
        else if (std::string(argv[i]) == "--rg-threads")
            rgThreads = std::max(1, std::atoi(argv[++i]));
    }
    std::string pattern = (fs::temp_directory_path() / "ostrel-mcp-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = pattern;
    if (!folders.empty()) {
        runGivenFolders(folders, calls, root, rgThreads);
        std::error_code ec;
        fs::remove_all(root, ec);
        return 0;
    }
    std::printf("median of %d calls each; rg lists files holding any of the words (default threads, and -j1)\n", calls);
    for (size_t count : {size_t{1000}, size_t{5000}}) {
        runFolder(root + "/transcripts-" + std::to_string(count), count, calls, root + "/home");
    }
    runRecording(root, calls);
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
