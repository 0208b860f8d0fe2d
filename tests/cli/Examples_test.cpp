// The example folder as the demo tours it: the engine's records and
// next-move files beside the transcripts change neither what answer scans
// nor what it can cite, and the example key-press log decodes line by line.
// The README's command blocks and the import page's example run as typed.
#include <ctime>
#include <filesystem>
#include <regex>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "CLITestSupport.h"

namespace {

using ostrel::testing::CLIHome;
using ostrel::testing::writeFile;

std::string examplesRoot() { return ostrel::testing::sourceDir() + "/examples"; }

TEST(ExampleFolder, AnswerScansTheSixTranscriptsOnly) {
    CLIHome home;
    std::string support = home.path("support");
    writeFile(support + "/config.json",
              nlohmann::json({{"output_folder_display_path", examplesRoot() + "/transcripts"}}).dump());
    auto run = home.run({"answer", "launch readiness", "--support-dir", support, "--now", "2026-12-10"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.envelope()["data"]["scannedCount"], 6);
}

TEST(ExampleFolder, MovesShowTheStoredRecordAndTheCorrection) {
    CLIHome home;
    auto run = home.run({"moves", "--folder", examplesRoot() + "/transcripts", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto moves = run.envelope()["data"]["moves"];
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0]["delivery"], "copied") << "from .ostrel/moves";
    EXPECT_EQ(moves[1]["state"], "done") << "from the correction in Memory/Next Moves";
}

TEST(ExampleFolder, KeyStatsReadsEveryLineOfTheExampleLog) {
    CLIHome home;
    std::string support = home.path("support");
    writeFile(support + "/key-presses.jsonl", ostrel::testing::readFile(examplesRoot() + "/support/key-presses.jsonl"));
    auto data = home.run({"key", "stats", "--support-dir", support}).envelope()["data"];
    EXPECT_EQ(data["presses"], 5);
    ASSERT_EQ(data["apps"].size(), 2u);
    EXPECT_EQ(data["apps"][1]["bundleID"], "com.tinyspeck.slackmacgap");
    EXPECT_EQ(data["apps"][1]["pulled"], 1);
    EXPECT_EQ(data["apps"][1]["medianToFirstDraft"], 2);
}

// The import page's example, run as typed by a shell in a copy of the project
// root (only the examples are needed), prints the lines the page shows.
TEST(ExampleFolder, ImportPageCommandRunsAsTyped) {
    const std::string page =
        ostrel::testing::readFile(ostrel::testing::sourceDir() + "/docs/formats/import-outputs.md");
    const std::string example = page.substr(page.find("## Example"));
    const size_t open = example.find('`');
    const std::string command = example.substr(open + 1, example.find('`', open + 1) - open - 1);
    ASSERT_EQ(command.rfind("mkdir -p out && ostrel-cli import ", 0), 0u) << command;
    const size_t block = example.find("```\n") + 4;
    const std::string lines = example.substr(block, example.find("```", block) - block);

    CLIHome home;
    const std::string root = home.path("project");
    std::filesystem::create_directories(root);
    std::filesystem::copy(examplesRoot(), root + "/examples", std::filesystem::copy_options::recursive);
    auto environment = home.environment();
    environment["PATH"] = std::string(OSTREL_BINARY_DIR) + ":/usr/bin:/bin";
    environment["PWD"] = root;
    auto run = ostrel::testing::runProgram("/bin/sh", {"-c", command}, environment, "", root);
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_EQ(run.out.substr(0, run.out.find('{')), lines);
    auto data = nlohmann::json::parse(run.out.substr(run.out.find('{')))["data"];
    EXPECT_EQ(data["imported"], "4");
    EXPECT_EQ(data["refused"], "1");
    EXPECT_TRUE(std::filesystem::exists(root + "/out/2026-12-03-standup.md"));
}

// The lines of the first command block below a README heading.
std::vector<std::string> readmeBlock(const std::string& heading) {
    const std::string readme = ostrel::testing::readFile(ostrel::testing::sourceDir() + "/README.md");
    const size_t at = readme.find("\n## " + heading + "\n");
    EXPECT_NE(at, std::string::npos) << heading;
    if (at == std::string::npos) return {};
    const size_t open = readme.find("```\n", at) + 4;
    std::istringstream block(readme.substr(open, readme.find("```", open) - open));
    std::vector<std::string> lines;
    for (std::string line; std::getline(block, line);) lines.push_back(line);
    return lines;
}

// A copy of the project root's examples, where README lines run as a user
// would type them after a fresh clone.
struct ProjectCopy {
    CLIHome home;
    std::string root = home.path("project");

    ProjectCopy() {
        std::filesystem::create_directories(root);
        std::filesystem::copy(examplesRoot(), root + "/examples", std::filesystem::copy_options::recursive);
    }

    // One line as bash runs it, in the project root, after `prefix`.
    ostrel::testing::ProgramRun type(const std::string& line, const std::string& prefix = "") const {
        auto environment = home.environment();
        environment["PATH"] = std::string(OSTREL_BINARY_DIR) + ":/usr/bin:/bin";
        environment["PWD"] = root;
        return ostrel::testing::runProgram("/bin/bash", {"-c", prefix + line}, environment, "", root);
    }
};

nlohmann::json lastEnvelope(const std::string& out) {
    const size_t at = out.rfind("\n{");
    return nlohmann::json::parse(out.substr(at == std::string::npos ? 0 : at + 1));
}

// The tour over the demo's support directory, laid as scripts/demo lays it,
// with the demo's build on the PATH: every line succeeds as typed.
TEST(Readme, TheTourRunsAsTyped) {
    ProjectCopy project;
    const std::string build = project.root + "/build";
    auto laid = ostrel::testing::runProgram("/bin/bash",
                                            {"-c", "source \"$1\" && ostrel_demo_support \"$2\" \"$3\" \"$4\"", "_",
                                             ostrel::testing::sourceDir() + "/scripts/lib/common.sh",
                                             project.root + "/examples", build + "/demo-support", build + "/demo-home"},
                                            project.home.environment());
    ASSERT_EQ(laid.status, 0) << laid.err;
    for (const char* program : {"ostrel-cli", "ostrel-mcp"}) {
        std::filesystem::create_symlink(std::string(OSTREL_BINARY_DIR) + "/" + program, build + "/" + program);
    }

    const std::vector<std::string> lines = readmeBlock("The demo tour");
    ASSERT_GE(lines.size(), 10u);
    ASSERT_EQ(lines[0], "export PATH=\"$PWD/build:$PATH\"");
    for (size_t i = 1; i < lines.size(); ++i) {
        auto run = project.type(lines[i], lines[0] + "\n");
        ASSERT_EQ(run.status, 0) << lines[i] << "\n" << run.err << run.out;
        if (lines[i].find("moves render") != std::string::npos) {
            EXPECT_EQ(run.out.find("{\"ok\""), std::string::npos) << "the copy text alone";
            EXPECT_FALSE(run.out.empty());
            continue;
        }
        EXPECT_EQ(lastEnvelope(run.out)["ok"], true) << lines[i];
    }
}

// A user's own transcripts folder, reached through the one config.json line,
// answers in ostrel-cli and in an MCP search; the empty database made from
// the schema serves the meetings commands.
TEST(Readme, YourOwnFolderLinesRunAsTyped) {
    ProjectCopy project;
    // The user's folder: the example transcripts, dated yesterday, so that
    // the question's window (the last 30 days) holds them on any day.
    const std::string meetings = project.home.home() + "/Meetings";
    const std::time_t yesterday = std::time(nullptr) - 24 * 60 * 60;
    std::tm day{};
    ::gmtime_r(&yesterday, &day);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &day);
    const std::regex dated("\n(date: |started_at: )\\d{4}-\\d{2}-\\d{2}");
    for (const auto& entry : std::filesystem::directory_iterator(examplesRoot() + "/transcripts")) {
        if (!entry.is_regular_file()) continue;
        writeFile(
            meetings + "/" + entry.path().filename().string(),
            std::regex_replace(ostrel::testing::readFile(entry.path().string()), dated, std::string("\n$01") + date));
    }

    const std::vector<std::string> lines = readmeBlock("Your own folder");
    ASSERT_EQ(lines.size(), 6u);
    std::vector<ostrel::testing::ProgramRun> runs;
    for (const std::string& line : lines) {
        runs.push_back(project.type(line));
        ASSERT_EQ(runs.back().status, 0) << line << "\n" << runs.back().err << runs.back().out;
    }
    EXPECT_EQ(nlohmann::json::parse(ostrel::testing::readFile(project.home.supportDir() + "/config.json")),
              nlohmann::json({{"output_folder_display_path", "~/Meetings"}}));
    const auto answer = lastEnvelope(runs[2].out);
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["data"]["scannedCount"], 6);
    ASSERT_FALSE(answer["data"]["sources"].empty()) << runs[2].out;
    for (const auto& source : answer["data"]["sources"]) {
        EXPECT_EQ(source["path"].get<std::string>().rfind(meetings + "/", 0), 0u) << source;
    }
    const auto reply = nlohmann::json::parse(runs[3].out);
    EXPECT_EQ(reply["id"], 1);
    ASSERT_TRUE(reply["result"]["structuredContent"].is_object()) << runs[3].out;
    EXPECT_FALSE(reply["result"]["structuredContent"]["meetings"].empty()) << runs[3].out;
    EXPECT_TRUE(std::filesystem::is_regular_file(project.home.supportDir() + "/ostrel.db"));
    const auto listed = lastEnvelope(runs[5].out);
    EXPECT_EQ(listed["ok"], true);
    EXPECT_EQ(listed["data"], nlohmann::json::array());
}

// The completion block installs a script bash then knows ostrel-cli by.
TEST(Readme, ShellCompletionLinesRunAsTyped) {
    ProjectCopy project;
    const std::vector<std::string> lines = readmeBlock("Shell completion");
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
        auto run = project.type(line);
        ASSERT_EQ(run.status, 0) << line << "\n" << run.err;
    }
    auto known = project.type("source ~/.bashrc && complete -p ostrel-cli");
    EXPECT_EQ(known.status, 0) << known.err;
    EXPECT_NE(known.out.find("ostrel-cli"), std::string::npos) << known.out;
}

} // namespace
