// The example folder as the demo tours it: the engine's records and
// next-move files beside the transcripts change neither what answer scans
// nor what it can cite, and the example key-press log decodes line by line.
#include <filesystem>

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

} // namespace
