// One huge file (64 GB, sparse) in each place a command reads whole: the
// reader passes over it as it would a file it cannot open, and the command
// answers as it does without it, its other files read as before.
#include <filesystem>

#include <gtest/gtest.h>

#include "CLITestSupport.h"

namespace {

using ostrel::testing::CLIHome;
using ostrel::testing::kHugeFileBytes;
using ostrel::testing::writeFile;
using ostrel::testing::writeSparseFile;
namespace fs = std::filesystem;

// A transcript of the example folder. The first test overwrites it in its copy, so the name must
// match a file that a sidecar there refers to.
const std::string transcriptName = "2026-12-01-q1-planning-session.md";
// A move that the example files hold. The baseline render asserts exit 0, so a change to the
// examples that drops this id stops the test at once.
const std::string moveId = "mv-d8761454";

// A copy of the example transcripts folder, with its engine records and next-move files.
std::string exampleFolder(const CLIHome& home, const std::string& name) {
    const std::string folder = home.path(name);
    // The tests overwrite and add files, so each works on a copy below its own home and the
    // examples in the source tree stay as they are.
    fs::copy(ostrel::testing::sourceDir() + "/examples/transcripts", folder, fs::copy_options::recursive);
    return folder;
}

// The envelope that ends a run's output, after any text lines.
nlohmann::json envelopeOf(const ostrel::testing::ProgramRun& run) {
    // The last line that starts with a brace opens the envelope, as nested objects are indented
    // and do not match. Output without text lines starts with the brace itself and is parsed
    // whole.
    const size_t brace = run.out.rfind("\n{");
    return nlohmann::json::parse(brace == std::string::npos ? run.out : run.out.substr(brace + 1));
}

// A run's output without the time it was made at.
std::string undated(const ostrel::testing::ProgramRun& run) {
    std::string out = run.out;
    if (const size_t at = out.find("\"generatedAt\""); at != std::string::npos) {
        // Removes the key and its value up to the line's end and keeps the newline. Two runs made
        // at different times can then be compared byte for byte.
        out.erase(at, out.find('\n', at) - at);
    }
    return out;
}

TEST(HugeFiles, MovesAndMovesRenderPassOverAHugeRecordSidecarOrNextMoveFile) {
    CLIHome home;
    const std::string folder = exampleFolder(home, "t");
    const auto baseline = home.run({"moves", "--folder", folder, "--json"});
    ASSERT_EQ(baseline.status, 0) << baseline.err;
    const auto baselineRender = home.run({"moves", "render", moveId, "--folder", folder});
    ASSERT_EQ(baselineRender.status, 0) << baselineRender.err;
    // With no moves in the baseline, a reader that dropped the good files along with the huge one
    // would still compare equal.
    ASSERT_GT(baseline.envelope()["data"]["count"].get<int>(), 0);

    for (const std::string place :
         {".ostrel/moves/huge.json", ".ostrel/prepare/huge.json", "Memory/Next Moves/huge.md"}) {
        // A sparse file has its full length but takes up almost no disk. Each is removed at the
        // end of its pass, so a failure belongs to the one place named.
        writeSparseFile(folder + "/" + place, kHugeFileBytes);
        const auto moves = home.run({"moves", "--folder", folder, "--json"});
        EXPECT_EQ(moves.status, 0) << place << moves.err;
        EXPECT_EQ(undated(moves), undated(baseline)) << place;
        const auto render = home.run({"moves", "render", moveId, "--folder", folder});
        EXPECT_EQ(render.status, 0) << place << render.err;
        EXPECT_EQ(undated(render), undated(baselineRender)) << place;
        fs::remove(folder + "/" + place);
    }

    // The transcript a sidecar names: only that meeting's source is missing.
    writeSparseFile(folder + "/" + transcriptName, kHugeFileBytes);
    const auto moves = home.run({"moves", "--folder", folder, "--json"});
    ASSERT_EQ(moves.status, 0) << moves.err;
    EXPECT_EQ(moves.envelope()["data"]["count"], baseline.envelope()["data"]["count"]);
    const auto render = home.run({"moves", "render", moveId, "--folder", folder});
    // Losing the source may change what render answers, so its output is not compared with the
    // baseline. What is required is that it does not exit with 1 and leaves standard error empty.
    EXPECT_NE(render.status, 1) << render.out << render.err;
    EXPECT_EQ(render.err, "");
}

TEST(HugeFiles, AnswerPassesOverAHugeTranscriptAndAHugeConfiguration) {
    CLIHome home;
    const std::string folder = exampleFolder(home, "t");
    const std::string support = home.path("support");
    writeFile(support + "/config.json", nlohmann::json({{"output_folder_display_path", folder}}).dump());
    // The day is pinned with --now so that the answer does not depend on when the test runs;
    // undated removes the time of generation that remains.
    const std::vector<std::string> ask = {
        "answer", "what did we decide about pricing", "--support-dir", support, "--now", "2026-12-10"};
    const auto baseline = home.run(ask);
    ASSERT_EQ(baseline.status, 0) << baseline.err;

    writeSparseFile(folder + "/huge.md", kHugeFileBytes);
    writeSparseFile(folder + "/Memory/huge.md", kHugeFileBytes);
    const auto withHuge = home.run(ask);
    EXPECT_EQ(withHuge.status, 0) << withHuge.err;
    EXPECT_EQ(undated(withHuge), undated(baseline));

    // A configuration no reader takes in names no folder: the default one is looked for.
    writeSparseFile(support + "/config.json", kHugeFileBytes);
    const auto unconfigured = home.run(ask);
    // The folder from the configuration still exists and is full of transcripts. Exit 3 and the
    // path in the message show that it was no longer known, and that this home has no default
    // folder.
    EXPECT_EQ(unconfigured.status, 3) << unconfigured.err;
    EXPECT_EQ(envelopeOf(unconfigured)["error"]["message"],
              "Transcript folder not found at " + home.home() + "/Documents/Ostrel.");
}

TEST(HugeFiles, TidyTxtPassesOverAHugeTwin) {
    CLIHome home;
    const std::string root = home.path("t");
    writeFile(root + "/a.md", "x");
    writeFile(root + "/a.txt", "source: Ostrel\n");
    writeFile(root + "/huge.md", "x");
    writeSparseFile(root + "/huge.txt", kHugeFileBytes);
    const auto plan = home.run({"tidy-txt", "--folder", root});
    ASSERT_EQ(plan.status, 0) << plan.err;
    EXPECT_EQ(plan.out.substr(0, plan.out.find('{')), root + "/a.txt\n");
    // There are two pairs of the same stem, a and huge, and only the first is planned: the huge
    // text file is left out of the count as well as the list.
    EXPECT_EQ(envelopeOf(plan)["data"]["planned"], "1");
}

TEST(HugeFiles, ImportNamesAHugeSourceAsTooLargeAndImportsTheRest) {
    CLIHome home;
    const std::string exports = home.path("exports");
    writeFile(exports + "/b.vtt", "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<v Alice>Hello there.\n");
    writeSparseFile(exports + "/huge.txt", kHugeFileBytes);
    // The dry run has to come first. After the real run b.md exists, and a dry run would then
    // count b.vtt as skipped, not imported.
    for (const bool dry : {true, false}) {
        std::vector<std::string> arguments = {"import", exports};
        if (dry) arguments.push_back("--dry-run");
        const auto run = home.run(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("could not read  huge.txt  (larger than the 64 MB a source may hold)\n"),
                  std::string::npos)
            << run.out;
        EXPECT_EQ(envelopeOf(run)["data"]["imported"], "1") << run.out;
    }
    EXPECT_TRUE(fs::exists(exports + "/b.md"));
}

} // namespace
