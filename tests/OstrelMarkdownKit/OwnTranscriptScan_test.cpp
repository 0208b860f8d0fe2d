// The scan's link check over a folder named with ".." after a linked folder:
// the kernel walks the folder the link leads to, so a link found there is
// checked against that folder, never against the folder the same text names
// once its ".." is dropped lexically.
#include "OstrelMarkdownKit/OwnTranscriptScan.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

using ostrel::OwnTranscriptScan;
using ostrel::testing::TempDir;
using ostrel::testing::writeFile;
namespace fs = std::filesystem;

std::string transcript(const std::string& title) {
    return "---\ntitle: " + title + "\ndate: 2026-01-01\nsource: Ostrel\n---\n\n## Transcript\n\n**Me:** hi\n";
}

std::vector<std::string> titles(const std::vector<OwnTranscriptScan::Item>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.second.title);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(OwnTranscriptScan, ParentStepAfterALinkedFolderChecksLinksAgainstTheFolderTheKernelWalks) {
    TempDir dir;
    // base/L -> cloud/Z, so base/L/../T is cloud/T to the kernel and base/T to the text.
    fs::create_directories(dir / "cloud/Z");
    fs::create_directories(dir / "base");
    fs::create_directory_symlink(dir / "cloud/Z", dir / "base/L");
    writeFile(dir / "cloud/T/a.md", transcript("Plain"));
    writeFile(dir / "cloud/T/sub/b.md", transcript("Linked target"));
    fs::create_symlink(dir / "cloud/T/sub/b.md", dir / "cloud/T/linked.md");
    writeFile(dir / "cloud/outside.md", transcript("Outside"));
    fs::create_symlink(dir / "cloud/outside.md", dir / "cloud/T/out.md");
    // The folder the lexical form names holds a look-alike of the same link.
    writeFile(dir / "base/T/decoy.md", transcript("Decoy"));
    fs::create_symlink(dir / "base/T/decoy.md", dir / "base/T/linked.md");

    const std::vector<std::string> expected = {"Linked target", "Linked target", "Plain"};
    EXPECT_EQ(titles(OwnTranscriptScan::scan(dir / "cloud/T", "Memory")), expected);
    EXPECT_EQ(titles(OwnTranscriptScan::scan(dir / "base/L/../T", "Memory")), expected);

    // The link check alone, for a link as the walk names it.
    EXPECT_EQ(OwnTranscriptScan::resolveInside(dir / "base/L/../T", dir / "base/L/../T/linked.md", "Memory"),
              dir / "cloud/T/sub/b.md");
    EXPECT_EQ(OwnTranscriptScan::resolveInside(dir / "base/L/../T", dir / "base/L/../T/out.md", "Memory"),
              std::nullopt);
    // A ".." after a link inside the folder climbs from the link's target.
    fs::create_directory_symlink(dir / "cloud/Z", dir / "cloud/T/Zlink");
    EXPECT_EQ(OwnTranscriptScan::resolveInside(dir / "cloud/T", dir / "cloud/T/Zlink/../outside.md", "Memory"),
              std::nullopt);
}

} // namespace
