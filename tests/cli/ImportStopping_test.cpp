// Stopping an import from outside, through the built program: a signal the
// caller left ignored does not stop it, a closed terminal stops it like a
// kill (keeping finished files, leaving no temporary, never reporting
// success), and a run in another pid namespace never takes a live run's
// temporaries for a killed run's.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "CLITestSupport.h"
#include "OstrelMarkdownKit/TranscriptImportRunner.h"

namespace ostrel::import_stopping {
namespace {

using ostrel::testing::CLIHome;
namespace fs = std::filesystem;

const char* const vtt =
    "WEBVTT\n\n00:00:01.000 --> 00:00:03.000\n<v Alice>Hello there.\n\n"
    "00:00:04.000 --> 00:00:06.000\n<v Bob>Hi Alice.\n";

void writeExports(const std::string& folder, int count, const std::string& prefix = "call ") {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) std::ofstream(folder + "/" + prefix + std::to_string(i) + ".vtt") << vtt;
}

bool holdsTemporary(const std::string& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename().string().find(".staged-") != std::string::npos) return true;
    return false;
}

std::vector<std::string> temporaries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().filename());
    return names;
}

// Starts `ostrel-cli import <arguments>` with `ignored` set to "ignore" as a
// shell's background job or nohup would, its standard output into `out`.
pid_t startImport(const CLIHome& home, const std::vector<std::string>& arguments, int ignored, const std::string& out) {
    std::vector<std::string> argvText{ostrel::testing::cliBinary(), "import"};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envText{"PATH=/usr/bin:/bin"};
    for (const auto& [name, value] : home.environment()) envText.push_back(name + "=" + value);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (ignored != 0) ::signal(ignored, SIG_IGN);
        int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        std::vector<char*> argvList, envList;
        for (auto& a : argvText) argvList.push_back(a.data());
        argvList.push_back(nullptr);
        for (auto& e : envText) envList.push_back(e.data());
        envList.push_back(nullptr);
        ::execve(argvText[0].c_str(), argvList.data(), envList.data());
        ::_exit(127);
    }
    return pid;
}

// The envelope's data at the end of a run's output; null when there is none.
nlohmann::json envelopeData(const std::string& out) {
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t brace = text.find("{\n");
    if (brace == std::string::npos) return nullptr;
    return nlohmann::json::parse(text.substr(brace))["data"];
}

TEST(ImportStopping, ASignalStopsTheRunOnlyWhenTheCallerDidNotIgnoreIt) {
    const int count = 500;
    struct Row {
        const char* what;
        int signal;
        bool ignored;
    };
    const Row rows[] = {
        {"SIGINT ignored, as in a script's background job", SIGINT, true},
        {"SIGHUP ignored, as under nohup", SIGHUP, true},
        {"SIGTERM ignored, as after trap '' TERM", SIGTERM, true},
        {"SIGHUP from a closed terminal", SIGHUP, false},
    };
    for (const Row& row : rows) {
        CLIHome home;
        const std::string exports = home.path("exports");
        const std::string folder = home.path("transcripts");
        writeExports(exports, count);
        fs::create_directories(folder);
        const std::string out = home.path("out.txt");
        const pid_t run = startImport(home, {exports, "--folder", folder}, row.ignored ? row.signal : 0, out);
        // Mid-run: the first step is being staged.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!holdsTemporary(folder) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ::kill(run, row.signal);
        int status = 0;
        ASSERT_EQ(::waitpid(run, &status, 0), run) << row.what;

        EXPECT_TRUE(temporaries(folder).empty()) << row.what;
        const nlohmann::json data = envelopeData(out);
        if (row.ignored) {
            // Every source got its outcome, and the run says so.
            ASSERT_TRUE(WIFEXITED(status)) << row.what;
            EXPECT_EQ(WEXITSTATUS(status), 0) << row.what;
            EXPECT_EQ(data["imported"], std::to_string(count)) << row.what;
            continue;
        }
        // Stopped: ended by the signal, no success envelope, finished files
        // kept, and the rerun writes the rest once.
        ASSERT_TRUE(WIFSIGNALED(status)) << row.what << ": status " << status;
        EXPECT_EQ(WTERMSIG(status), row.signal) << row.what;
        EXPECT_TRUE(data.is_null()) << row.what;
        const size_t kept = std::distance(fs::directory_iterator(folder), fs::directory_iterator());
        auto rerun = home.run({"import", exports, "--folder", folder});
        ASSERT_EQ(rerun.status, 0) << row.what;
        const nlohmann::json again = nlohmann::json::parse(rerun.out.substr(rerun.out.find("{\n")))["data"];
        EXPECT_EQ(again["skipped"], std::to_string(kept)) << row.what;
        EXPECT_EQ(again["imported"], std::to_string(count - kept)) << row.what;
    }
}

// The plain file manager, except that the batch's flush waits until told to
// go, having said that its temporaries are in place.
struct PausedBeforeFlush : ostrel::platform::FileManager {
    int ready = -1;
    int go = -1;
    mutable bool paused = false;
    // Only the first step waits: a slow machine may take more than a step's
    // time over the files, and a second pause would wait for no one.
    int flushFileSystem(const ostrel::platform::StagingFolder& folder) const override {
        if (!paused) {
            paused = true;
            char byte = 0;
            if (::write(ready, "r", 1) != 1 || ::read(go, &byte, 1) != 1) return EIO;
        }
        return FileManager::flushFileSystem(folder);
    }
};

TEST(ImportStopping, ARunInAnotherPidNamespaceLeavesALiveRunsTemporaries) {
    CLIHome home;
    // Where pid namespaces need a user namespace, -r maps this user to root in it.
    std::vector<std::string> unshare;
    for (std::vector<std::string> flags : {std::vector<std::string>{"-pf"}, std::vector<std::string>{"-rpf"}}) {
        flags.insert(flags.begin(), "/usr/bin/unshare");
        flags.push_back("/bin/true");
        if (ostrel::testing::runProgram(flags[0], {flags.begin() + 1, flags.end()}, {}).status == 0) {
            unshare.assign(flags.begin() + 1, flags.end() - 1);
            break;
        }
    }
    if (unshare.empty()) GTEST_SKIP() << "this system lets the test make no pid namespace (unshare -pf and -rpf fail)";

    const std::string folder = home.path("transcripts");
    writeExports(home.path("host"), 20, "host ");
    writeExports(home.path("other"), 1, "other ");
    fs::create_directories(folder);

    // The host run stages its files, then waits before its flush.
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t host = ::fork();
    ASSERT_GE(host, 0);
    if (host == 0) {
        PausedBeforeFlush paused;
        paused.ready = ready[1];
        paused.go = go[0];
        auto outcomes = ostrel::TranscriptImportRunner::importFolder(home.path("host"), folder, "Memory", paused);
        bool all = outcomes.size() == 20;
        for (const auto& o : outcomes)
            all = all && o.outcome.kind == ostrel::TranscriptImportRunner::Outcome::Kind::imported;
        ::_exit(all ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    const std::vector<std::string> staged = temporaries(folder);

    // Meanwhile an import in a pid namespace of its own, where the host's id
    // names no process, writes into the same folder.
    std::vector<std::string> arguments = unshare;
    arguments.insert(arguments.end(), {ostrel::testing::cliBinary(), "import", home.path("other"), "--folder", folder});
    auto other = ostrel::testing::runProgram("/usr/bin/unshare", arguments, home.environment());
    const std::vector<std::string> left = temporaries(folder);

    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(host, &status, 0), host);
    EXPECT_EQ(other.status, 0) << other.out << other.err;
    EXPECT_FALSE(staged.empty()) << "the host run's first step is staged";
    EXPECT_EQ(left, staged) << "the live host run's temporaries stay";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "every host source is imported";
    EXPECT_TRUE(fs::exists(folder + "/other 0.md"));
    EXPECT_TRUE(temporaries(folder).empty());
}

// The plain file manager, except that as the run stages its files the user
// renames the destination folder (a file manager, a sync tool) and makes a
// new one of the old name, into which a second import then writes.
struct RenamedMidStep : ostrel::platform::FileManager {
    std::string folder, renamedTo, secondExports;
    const CLIHome* home = nullptr;
    mutable int writes = 0;
    mutable ostrel::testing::ProgramRun second;
    void writeStaged(const ostrel::platform::StagingFolder& at, std::string& name, const std::string& destination,
                     std::string_view data, unsigned mode) const override {
        ++writes;
        if (writes == 3) {
            fs::rename(folder, renamedTo);
            fs::create_directories(folder);
        }
        // At the step's last write, so that however long the second import
        // takes, no later step of this run can open the folder anew.
        if (writes == 6) {
            second = ostrel::testing::runProgram(ostrel::testing::cliBinary(),
                                                 {"import", secondExports, "--folder", folder}, home->environment());
        }
        FileManager::writeStaged(at, name, destination, data, mode);
    }
};

std::vector<std::string> listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ImportStopping, ADestinationRenamedMidStepKeepsTheStepWhole) {
    CLIHome home;
    const std::string folder = home.path("transcripts");
    const std::string renamed = home.path("transcripts (moved)");
    writeExports(home.path("first"), 6, "first ");
    writeExports(home.path("second"), 3, "second ");
    fs::create_directories(folder);

    RenamedMidStep files;
    files.folder = folder;
    files.renamedTo = renamed;
    files.secondExports = home.path("second");
    files.home = &home;
    auto outcomes = ostrel::TranscriptImportRunner::importFolder(home.path("first"), folder, "Memory", files);
    ASSERT_EQ(files.writes, 6);

    // The second import ran in the new folder and found nothing of the first's.
    EXPECT_EQ(files.second.status, 0) << files.second.out << files.second.err;
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"second 0.md", "second 1.md", "second 2.md"}));
    // The first run's step stayed in the folder it locked: every file was
    // staged and published there, and no temporary is left anywhere.
    ASSERT_EQ(outcomes.size(), 6u);
    for (const auto& o : outcomes)
        EXPECT_EQ(o.outcome.kind, ostrel::TranscriptImportRunner::Outcome::Kind::imported)
            << o.source << ": " << o.outcome.reason;
    EXPECT_EQ(listing(renamed), (std::vector<std::string>{"first 0.md", "first 1.md", "first 2.md", "first 3.md",
                                                          "first 4.md", "first 5.md"}));
    auto rerun = home.run({"import", home.path("first"), "--folder", renamed});
    ASSERT_EQ(rerun.status, 0);
    EXPECT_EQ(nlohmann::json::parse(rerun.out.substr(rerun.out.find("{\n")))["data"]["skipped"], "6") << rerun.out;
}

} // namespace
} // namespace ostrel::import_stopping
