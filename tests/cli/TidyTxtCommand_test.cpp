// Tests of tidy-txt through the built program: the folder check, the plan
// lines, the counts as JSON strings and the move into a temporary Trash.
#include "OstrelCLI/TidyTxtCommand.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "CLITestSupport.h"

namespace {

using ostrel::testing::CLIHome;
using ostrel::testing::writeFile;
namespace fs = std::filesystem;

// Runs tidy-txt on small folder trees and compares its exit status, its plan lines, its envelope
// and the files left on disk. A .txt file is planned when a .md of the same name lies beside it
// and its text holds the source marker; without --trash the run only lists such files. The tests
// cut the output at the length of the expected lines and parse the rest as the envelope.
TEST(TidyTxtCommand, RefusesFoldersThatAreNotThere) {
    CLIHome home;
    for (const std::string folder : {"Documents/Ostrel", "/nowhere/at/all", "~/Documents"}) {
        auto run = home.run({"tidy-txt", "--folder", folder});
        EXPECT_EQ(run.status, 4) << folder;
        EXPECT_EQ(run.envelope()["error"]["message"], "Folder not found: '" + folder + "'.");
        EXPECT_EQ(run.envelope()["error"]["fix"], "Pass the absolute path of your transcripts folder.");
    }
}

TEST(TidyTxtCommand, PlansThenTrashes) {
    CLIHome home;
    std::string root = home.home() + "/Documents/Ostrel";
    writeFile(root + "/a.md", "anything");
    writeFile(root + "/a.txt", "title\nsome text source: Ostrel inline\n");
    writeFile(root + "/sub/b.md", "x");
    writeFile(root + "/sub/b.txt", "source: Ostrel\n");
    writeFile(root + "/lonely.txt", "source: Ostrel\n");
    writeFile(root + "/plain.md", "x");
    writeFile(root + "/plain.txt", "no marker\n");
    writeFile(root + "/upper.md", "x");
    writeFile(root + "/upper.TXT", "source: Ostrel\n");
    writeFile(root + "/.hidden/h.md", "x");
    writeFile(root + "/.hidden/h.txt", "source: Ostrel\n");
    writeFile(root + "/c.md", "x");
    writeFile(root + "/deeper/c.txt", "source: Ostrel\n");

    // The trailing slash comes back in the envelope's folder, but the plan lines still join with a
    // single slash.
    auto plan = home.run({"tidy-txt", "--folder", root + "/"});
    ASSERT_EQ(plan.status, 0) << plan.err;
    std::string lines = root + "/a.txt\n" + root + "/sub/b.txt\n";
    EXPECT_EQ(plan.out.substr(0, lines.size()), lines);
    auto data = nlohmann::json::parse(plan.out.substr(lines.size()))["data"];
    EXPECT_EQ(data, nlohmann::json({{"folder", root + "/"}, {"planned", "2"}, {"trashed", "0"}}));
    EXPECT_TRUE(fs::exists(root + "/a.txt"));

    auto trash = home.run({"tidy-txt", "--folder", root, "--trash"});
    ASSERT_EQ(trash.status, 0) << trash.err;
    EXPECT_EQ(trash.out.substr(0, lines.size()), lines);
    EXPECT_EQ(nlohmann::json::parse(trash.out.substr(lines.size()))["data"]["trashed"], "2");
    EXPECT_FALSE(fs::exists(root + "/a.txt"));
    EXPECT_TRUE(fs::exists(root + "/a.md"));
    EXPECT_TRUE(fs::exists(home.home() + "/.local/share/Trash/files/a.txt"));
    // The file from sub lands directly in the Trash's files folder, without its subfolder.
    EXPECT_TRUE(fs::exists(home.home() + "/.local/share/Trash/files/b.txt"));

    // The two twins are gone, so no plan line comes before the envelope and the output opens with
    // its brace.
    auto after = home.run({"tidy-txt", "--folder", root});
    EXPECT_EQ(after.out.substr(0, 2), "{\n") << "only the envelope";
    EXPECT_EQ(after.envelope()["data"]["planned"], "0");
}

// Documents/Ostrel links to cloud/Ostrel: ".." after it leads to
// cloud/Archive for the kernel, and so for the plan and the Trash.
TEST(TidyTxtCommand, ParentStepAfterALinkedFolderWalksWhatTheKernelFinds) {
    CLIHome home;
    const std::string cloud = home.path("cloud");
    writeFile(cloud + "/Ostrel/x.md", "x");
    writeFile(cloud + "/Archive/a.md", "x");
    writeFile(cloud + "/Archive/a.txt", "source: Ostrel\n");
    writeFile(home.home() + "/Documents/Archive/b.md", "x");
    writeFile(home.home() + "/Documents/Archive/b.txt", "source: Ostrel\n");
    fs::create_directory_symlink(cloud + "/Ostrel", home.home() + "/Documents/Ostrel");

    // Dropping "Ostrel/.." as text would give Documents/Archive, which holds a twin of its own,
    // b.txt. Following the link first gives cloud/Archive and a.txt, so the planned name tells
    // which way was taken.
    const std::string folder = home.home() + "/Documents/Ostrel/../Archive";
    auto run = home.run({"tidy-txt", "--folder", folder, "--trash"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The printed path has its links resolved, so the expected one is made canonical too, in case
    // the temporary folder itself lies behind a link. The envelope's folder stays as given.
    const std::string line = fs::canonical(cloud).string() + "/Archive/a.txt\n";
    ASSERT_EQ(run.out.substr(0, line.size()), line);
    auto data = nlohmann::json::parse(run.out.substr(line.size()))["data"];
    EXPECT_EQ(data, nlohmann::json({{"folder", folder}, {"planned", "1"}, {"trashed", "1"}}));
    EXPECT_FALSE(fs::exists(cloud + "/Archive/a.txt"));
    EXPECT_TRUE(fs::exists(home.home() + "/Documents/Archive/b.txt")) << "the lexical neighbour is left alone";
}

} // namespace
