// answer, key simulate and the folder scan under it over the same folders at
// several thread counts: every envelope byte for byte the one-thread run's,
// every scanned document the one-thread scan's, whatever order the workers
// finish in.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CLITestSupport.h"
#include "OstrelCLI/AnswerFolderResolver.h"
#include "OstrelCLI/CommandIO.h"
#include "OstrelCLI/OstrelCLI.h"
#include "ScanFolders.h"
#include "ScopedEnv.h"
#include "TestSupport.h"

namespace {

using ostrel::CommandIO;
using ostrel::StringSink;
using ostrel::testing::ScopedEnv;
using ostrel::testing::TempDir;
using ostrel::testing::writeFile;

struct Run {
    int status = 0;
    std::string out;
    std::string err;
};

Run runCLI(const std::vector<std::string>& arguments) {
    StringSink out, err;
    CommandIO io{out, err, nullptr, {}, false};
    Run run;
    run.status = ostrel::OstrelCLI::run(arguments, io);
    // The one field that tells two runs apart by their time alone.
    static const std::regex generated("\"generatedAt\" *: *\"[^\"]*\"");
    run.out = std::regex_replace(out.text, generated, "\"generatedAt\":\"-\"");
    run.err = err.text;
    return run;
}

// Asks of every road the scan serves: plain asks of one and several
// keywords, in the folder's scripts, scoped by speaker, time and a last-N
// cut, the intents that list when nothing matches, and skill asks.
std::vector<std::string> asks(uint64_t seed) {
    ostrel::testing::XorShift pick{seed};
    const std::vector<std::string>& words = ostrel::testing::scanWords();
    auto word = [&] { return words[pick(words.size())]; };
    std::vector<std::string> out = {
        "what should I plan for this week", "what do I owe Omar", "what did I commit to",
        "nothing here matches quuxly",      "/prep Omar",         "/prep my last 3 meetings with Hannah"};
    // A last-N cut past the folder's size, one of one meeting, and ones that
    // list when nothing matches; the folders' few dates make ties that the
    // id alone decides.
    out.insert(out.end(),
               {"pricing in my last 365 meetings", "what did we decide in the last meeting",
                "what should I plan for my last 2 meetings", "nothing matches quuxly in my last 4 meetings"});
    for (int i = 0; i < 4; ++i) {
        out.push_back(word());
        out.push_back(word() + " " + word() + " " + word());
        out.push_back("what did Hannah say about " + word());
        out.push_back("what did we decide about " + word() + " last month");
        out.push_back(word() + " in my last " + std::to_string(1 + pick(6)) + " meetings");
        out.push_back("what did we decide about " + word() + " in my last " + std::to_string(1 + pick(9)) +
                      " meetings last month");
        out.push_back("what did I commit to about " + word());
    }
    return out;
}

void expectSameRunsAtEveryThreadCount(const std::vector<std::vector<std::string>>& calls) {
    for (const auto& call : calls) {
        std::string asked;
        for (size_t i = 1; i < call.size(); ++i) asked += (i > 1 ? " " : "") + call[i];
        Run reference;
        {
            ScopedEnv one("OSTREL_SCAN_THREADS", "1");
            reference = runCLI(call);
        }
        ASSERT_NE(reference.out, "") << asked;
        for (int threads : ostrel::testing::scanThreadCounts()) {
            ScopedEnv set("OSTREL_SCAN_THREADS", std::to_string(threads));
            const Run run = runCLI(call);
            EXPECT_EQ(run.status, reference.status) << asked << " at " << threads;
            EXPECT_EQ(run.out, reference.out) << asked << " at " << threads;
            EXPECT_EQ(run.err, reference.err) << asked << " at " << threads;
        }
    }
}

// Key presses planned against the whole scan, with people and titles of
// both the generated folders and the examples: one meeting matched, a choice
// among meetings that tie on their dates, and none.
std::vector<std::vector<std::string>> keyPresses(const std::string& support) {
    std::vector<std::vector<std::string>> presses = {
        {"--title", "Dana Whitfield (DM)", "--field", "", "--now", "2026-11-18", "--draft", "Hi"},
        {"--title", "Priya Raman (DM)", "--field", ""},
        {"--title", "Omar Said (DM)", "--field", ""},
        {"--title", "pricing 2", "--field", ""},
        {"--title", "Priya Natarajan and Omar Said", "--field", "", "--now", "2026-12-30"},
        {"--field", "nothing here quuxly"},
    };
    std::vector<std::vector<std::string>> calls;
    for (const auto& press : presses) {
        std::vector<std::string> call = {"ostrel-cli", "key", "simulate", "--support-dir", support};
        call.insert(call.end(), press.begin(), press.end());
        if (std::find(press.begin(), press.end(), "--now") == press.end()) {
            call.emplace_back("--now");
            call.emplace_back("2026-12-31");
        }
        calls.push_back(std::move(call));
    }
    return calls;
}

// The scan key simulate plans against, whole documents and their order.
void expectSameScanAtEveryThreadCount(const std::string& folder) {
    std::vector<ostrel::OwnTranscriptScan::Item> reference;
    {
        ScopedEnv one("OSTREL_SCAN_THREADS", "1");
        reference = ostrel::AnswerFolderResolver::scan(folder, "Memory");
    }
    for (int threads : ostrel::testing::scanThreadCounts()) {
        ScopedEnv set("OSTREL_SCAN_THREADS", std::to_string(threads));
        const std::vector<ostrel::OwnTranscriptScan::Item> items = ostrel::AnswerFolderResolver::scan(folder, "Memory");
        ASSERT_EQ(items.size(), reference.size()) << threads;
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].first, reference[i].first) << i << " at " << threads;
            EXPECT_TRUE(items[i].second == reference[i].second) << items[i].first << " at " << threads;
        }
    }
}

void expectSameAtEveryThreadCount(const std::string& folder, const std::vector<std::string>& questions) {
    TempDir home;
    const std::string support = home / "support";
    writeFile(support + "/config.json",
              nlohmann::json({{"output_folder_display_path", folder}, {"user_name", "Hannah Cole"}}).dump());
    std::vector<std::vector<std::string>> calls;
    for (const std::string& question : questions) {
        calls.push_back({"ostrel-cli", "answer", question, "--support-dir", support, "--now", "2026-12-31"});
        calls.push_back({"ostrel-cli", "answer", question, "--support-dir", support, "--now", "2026-12-31", "--json",
                         "--limit", "3"});
    }
    for (auto& press : keyPresses(support)) calls.push_back(std::move(press));
    expectSameRunsAtEveryThreadCount(calls);
    expectSameScanAtEveryThreadCount(folder);
}

TEST(ScanThreads, AnswersAreTheOneThreadAnswersOverGeneratedFolders) {
    TempDir folder;
    ostrel::testing::writeScanFolder(folder.path(), 120, 7);
    expectSameAtEveryThreadCount(folder.path(), asks(7));
}

TEST(ScanThreads, AnswersAreTheOneThreadAnswersOverTheExamples) {
    expectSameAtEveryThreadCount(ostrel::testing::sourceDir() + "/examples/transcripts", asks(99));
}

// A folder with fewer files than the pool has slots, and one with none.
TEST(ScanThreads, SmallAndEmptyFoldersAnswerAsWithOneThread) {
    TempDir empty;
    expectSameAtEveryThreadCount(empty.path(), {"pricing", "what should I plan for this week"});
    TempDir few;
    ostrel::testing::writeScanFolder(few.path(), 3, 5);
    expectSameAtEveryThreadCount(few.path(), {"pricing", "what did I commit to", "Omar in my last 2 meetings"});
}

// The bytes a running process has read so far, from /proc.
std::optional<uintmax_t> bytesRead(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string line; std::getline(io, line);) {
        if (line.rfind("rchar: ", 0) == 0) return std::stoull(line.substr(7));
    }
    return std::nullopt;
}

// A stop signal in the middle of a scan on several threads ends the run by
// that signal, at once and with no output, as it does on one thread.
TEST(ScanThreads, AStopSignalDuringTheScanEndsTheRunByThatSignal) {
    ostrel::testing::CLIHome home;
    const std::string folder = home.path("folder");
    ostrel::testing::writeScanFolder(folder, 3000, 21);
    writeFile(home.path("support/config.json"),
              nlohmann::json({{"output_folder_display_path", folder}, {"user_name", "Hannah Cole"}}).dump());
    uintmax_t folderBytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) folderBytes += entry.file_size();
    }
    for (const char* threads : {"1", "4"}) {
        auto env = home.environment();
        env["OSTREL_SCAN_THREADS"] = threads;
        ostrel::testing::RunWatch watch;
        watch.limit = 60;
        // The signal comes once the run has read a quarter of the folder, so
        // it lands in the scan however fast the machine is; where the bytes
        // read cannot be seen, after a moment.
        const auto started = std::chrono::steady_clock::now();
        watch.poke = [&](pid_t pid) {
            const std::optional<uintmax_t> read = bytesRead(pid);
            if (read ? *read < folderBytes / 4
                     : std::chrono::steady_clock::now() - started < std::chrono::milliseconds(30))
                return false;
            ::kill(pid, SIGTERM);
            return true;
        };
        const ostrel::testing::ProgramRun run = ostrel::testing::runProgram(
            ostrel::testing::cliBinary(),
            {"answer", "pricing budget roadmap", "--support-dir", home.path("support"), "--now", "2026-12-31"}, env, "",
            home.path(""), "", watch);
        if (run.exited) {
            // A machine fast enough to finish first answers in full.
            EXPECT_EQ(run.status, 0) << threads;
            continue;
        }
        EXPECT_EQ(run.signal, SIGTERM) << threads;
        EXPECT_FALSE(run.killed) << threads;
        EXPECT_LT(run.afterPoke, 0.5) << threads;
        EXPECT_EQ(run.out, "") << threads;
    }
}

} // namespace
