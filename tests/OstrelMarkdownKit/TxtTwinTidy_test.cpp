// Text-twin tidy: which ".txt" files the plan takes, its order, and trashing
// into a private XDG Trash.
#include "OstrelMarkdownKit/TxtTwinTidy.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "SwapAtReopen.h"
#include "TestSupport.h"
#include "TrashSandbox.h"

namespace ostrel {
namespace {

const testing::TrashSandbox& sandbox = testing::trashSandbox();

const char* const kTwin = "---\ntitle: A\nsource: Ostrel\n---\n";

std::vector<std::string> relative(const std::vector<std::string>& paths, const std::string& root) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.substr(root.size() + 1));
    return out;
}

TEST(TxtTwinTidy, PlanTakesOnlyMarkedTwins) {
    testing::TempDir dir;
    const std::string r = dir.path();
    auto put = [&](const std::string& name, const std::string& text) { testing::writeFile(r + "/" + name, text); };
    put("a.md", "");
    put("a.txt", kTwin); // planned
    put("plain.md", "");
    put("plain.txt", "no marker here"); // no marker
    put("alone.txt", kTwin);            // no .md beside it
    put("x/b.txt", kTwin);
    put("y/b.md", ""); // other folder
    put("A.md", "");
    put("A.TXT", kTwin); // extensions compared exactly
    put("c.MD", "");
    put("c.txt", kTwin);
    put("d.b.md", "");
    put("d.b.txt", kTwin); // planned
    put("e.md", "");
    put("e.txt", "header\nsource: Ostrel and more words\n"); // planned
    put("f.md", "");
    put("f.txt", std::string("source: Ostrel\n\xff\xfe")); // not UTF-8
    put("deep/er/g.md", "");
    put("deep/er/g.txt", kTwin); // planned
    put(".hid/h.md", "");
    put(".hid/h.txt", kTwin); // hidden folder
    put(".i.md", "");
    put(".i.txt", kTwin);                   // hidden twin
    put("j.txt", "source: Ostre\xCC\x81l"); // not the marker
    put("j.md", "");
    std::filesystem::create_directories(r + "/k.md"); // a folder counts as the .md entry
    put("k.txt", kTwin);                              // planned

    EXPECT_EQ(relative(TxtTwinTidy::plan(r), r),
              (std::vector<std::string>{"a.txt", "d.b.txt", "deep/er/g.txt", "e.txt", "k.txt"}));
    // Nothing was changed.
    EXPECT_TRUE(std::filesystem::exists(r + "/a.txt"));
    EXPECT_TRUE(TxtTwinTidy::plan(dir / "missing").empty());
}

TEST(TxtTwinTidy, PlanOrder) {
    testing::TempDir dir;
    const std::string r = dir.path();
    for (const char* stem : {"a", "B", "a b", "a/x"}) {
        testing::writeFile(r + "/" + stem + ".md", "");
        testing::writeFile(r + "/" + stem + ".txt", kTwin);
    }
    EXPECT_EQ(relative(TxtTwinTidy::plan(r), r), (std::vector<std::string>{"B.txt", "a b.txt", "a.txt", "a/x.txt"}));
}

// A name is matched by its bytes, UTF-8 or not; the folder as the kernel
// finds it, ".." after a link included.
TEST(TxtTwinTidy, PlanKeepsNamesAsBytesAndFollowsTheKernel) {
    testing::TempDir dir;
    const std::string r = std::filesystem::canonical(dir.path()).string();
    testing::writeFile(r + "/real/j\xFCrgen.md", "");
    testing::writeFile(r + "/real/j\xFCrgen.txt", kTwin);
    testing::writeFile(r + "/real/j\xC3\xBCrgen.txt", kTwin); // no .md of these bytes
    testing::writeFile(r + "/side/x.md", "");
    std::filesystem::create_directory_symlink(r + "/side", r + "/real/link");
    EXPECT_EQ(TxtTwinTidy::plan(r + "/real"), (std::vector<std::string>{r + "/real/j\xFCrgen.txt"}));
    EXPECT_EQ(TxtTwinTidy::plan(r + "/real/link/../real"), (std::vector<std::string>{r + "/real/j\xFCrgen.txt"}));
}

TEST(TxtTwinTidy, MarkerTest) {
    EXPECT_TRUE(TxtTwinTidy::isOstrelTwin("source: Ostrel"));
    EXPECT_TRUE(TxtTwinTidy::isOstrelTwin("xsource: Ostrely"));
    EXPECT_FALSE(TxtTwinTidy::isOstrelTwin("source: ostrel"));
    EXPECT_FALSE(TxtTwinTidy::isOstrelTwin(""));
}

TEST(TxtTwinTidy, TrashMovesWhatIsStillThere) {
    if (!sandbox.sameVolumeAsHome) GTEST_SKIP() << "temporary folder is not on the home volume";
    EXPECT_EQ(TxtTwinTidy::trash("/nowhere", {}), 0);

    testing::TempDir dir;
    const std::string r = dir.path();
    for (const char* stem : {"one", "two", "three"}) {
        testing::writeFile(r + "/" + stem + ".md", "transcript");
        testing::writeFile(r + "/" + stem + ".txt", kTwin);
    }
    auto planned = TxtTwinTidy::plan(r);
    ASSERT_EQ(planned.size(), 3u);
    std::filesystem::remove(r + "/two.txt"); // gone between plan and trash
    EXPECT_EQ(TxtTwinTidy::trash(r, planned), 2);
    for (const char* stem : {"one", "three"}) {
        EXPECT_FALSE(std::filesystem::exists(r + "/" + stem + ".txt"));
        EXPECT_EQ(testing::readFile(sandbox.dataHome + "/Trash/files/" + stem + ".txt"), kTwin);
        EXPECT_TRUE(std::filesystem::exists(sandbox.dataHome + "/Trash/info/" + stem + ".txt.trashinfo"));
        EXPECT_EQ(testing::readFile(r + "/" + stem + ".md"), "transcript") << "the transcript stays";
    }
}

TEST(TxtTwinTidy, RefusedMovesAreNotCounted) {
    if (!sandbox.sameVolumeAsHome) GTEST_SKIP() << "temporary folder is not on the home volume";
    testing::TempDir dir;
    const std::string r = dir / "in";
    for (const char* name : {"no", "yes", "not"}) testing::writeFile(r + "/" + name + ".txt", kTwin);
    testing::writeFile(dir / "elsewhere/out.txt", kTwin);
    // Each move the platform is about to make; those of names holding "no"
    // fail, as the file is gone when the move comes.
    std::vector<std::string> asked;
    platform::setReopenHookForTesting([&](const std::string& path) {
        asked.push_back(path);
        // By the name alone: the temporary folder's own name may hold "no".
        if (std::filesystem::path(path).filename().string().find("no") != std::string::npos)
            std::filesystem::remove(path);
    });
    // A path outside the folder is neither asked for nor counted.
    EXPECT_EQ(TxtTwinTidy::trash(r, {r + "/no.txt", r + "/yes.txt", dir / "elsewhere/out.txt", r + "/not.txt"}), 1);
    platform::setReopenHookForTesting({});
    EXPECT_EQ(asked, (std::vector<std::string>{r + "/no.txt", r + "/yes.txt", r + "/not.txt"}));
    EXPECT_TRUE(std::filesystem::exists(dir / "elsewhere/out.txt"));
}

// Planned, then the folder holding a twin becomes a link to a folder outside
// holding a twin of the same name: the move takes nothing from outside.
TEST(TxtTwinTidy, AFolderSwappedForALinkAfterThePlanMovesNothingOutside) {
    if (!sandbox.sameVolumeAsHome) GTEST_SKIP() << "temporary folder is not on the home volume";
    testing::TempDir dir;
    testing::writeFile(dir / "in/sub/call.md", "transcript");
    testing::writeFile(dir / "in/sub/call.txt", kTwin);
    testing::writeFile(dir / "out/call.md", "the user's own");
    testing::writeFile(dir / "out/call.txt", std::string(kTwin) + "the user's own\n");
    const std::vector<std::string> planned = TxtTwinTidy::plan(dir / "in");
    ASSERT_EQ(planned, (std::vector<std::string>{dir / "in/sub/call.txt"}));
    {
        const testing::SwapAtReopen swap(dir / "in/sub", dir / "out");
        EXPECT_EQ(TxtTwinTidy::trash(dir / "in", planned), 0);
        ASSERT_TRUE(swap.swapped());
    }
    EXPECT_EQ(testing::readFile(dir / "out/call.txt"), std::string(kTwin) + "the user's own\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "in/sub.aside/call.txt"));
}

} // namespace
} // namespace ostrel
