// The scan's link check over a folder named with ".." after a linked folder:
// the kernel walks the folder the link leads to, so a link found there is
// checked against that folder, never against the folder the same text names
// once its ".." is dropped lexically.
#include "OstrelMarkdownKit/OwnTranscriptScan.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "OstrelMarkdownKit/RawTermFilter.h"
#include "SwapAtReopen.h"
#include "TestSupport.h"

namespace {

using ostrel::OwnTranscriptScan;
using ostrel::testing::TempDir;
using ostrel::testing::writeFile;
namespace fs = std::filesystem;

std::string markedTranscript(const std::string& title) {
    return "---\ntitle: " + title + "\ndate: 2026-01-01\nsource: Ostrel\n---\n\n## Transcript\n\n**Me:** hi\n";
}

std::vector<std::string> scannedTitles(const std::vector<OwnTranscriptScan::Item>& items) {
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
    writeFile(dir / "cloud/T/a.md", markedTranscript("Plain"));
    writeFile(dir / "cloud/T/sub/b.md", markedTranscript("Linked target"));
    fs::create_symlink(dir / "cloud/T/sub/b.md", dir / "cloud/T/linked.md");
    writeFile(dir / "cloud/outside.md", markedTranscript("Outside"));
    fs::create_symlink(dir / "cloud/outside.md", dir / "cloud/T/out.md");
    // The folder the lexical form names holds a look-alike of the same link.
    writeFile(dir / "base/T/decoy.md", markedTranscript("Decoy"));
    fs::create_symlink(dir / "base/T/decoy.md", dir / "base/T/linked.md");

    const std::vector<std::string> expected = {"Linked target", "Linked target", "Plain"};
    EXPECT_EQ(scannedTitles(OwnTranscriptScan::scan(dir / "cloud/T", "Memory")), expected);
    EXPECT_EQ(scannedTitles(OwnTranscriptScan::scan(dir / "base/L/../T", "Memory")), expected);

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

// A filter over the raw bytes only narrows the visit: what is visited is what
// the plain walk visits and the filter keeps, so a file the filter keeps is
// still checked to be UTF-8 and marked, read plainly or through a link.
// A link whose target was checked inside the folder: between the check and
// the read the target's folder becomes a link to a folder outside holding a
// transcript of the same name, which the scan must not read.
TEST(OwnTranscriptScan, ALinksTargetFolderSwappedAfterTheCheckIsNotReadOutside) {
    TempDir dir;
    writeFile(dir / "in/sub/real.md", markedTranscript("Inside"));
    writeFile(dir / "out/real.md", markedTranscript("Outside secret"));
    fs::create_symlink(dir / "in/sub/real.md", dir / "in/link.md");
    std::vector<std::string> titles;
    {
        const ostrel::testing::SwapAtReopen swap(dir / "in/sub", dir / "out", "real.md");
        titles = scannedTitles(OwnTranscriptScan::scan(dir / "in", "Memory"));
        ASSERT_TRUE(swap.swapped());
    }
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Outside secret"), 0) << titles.size();
}

TEST(OwnTranscriptScan, FilterOverTheBytesVisitsWhatThePlainWalkVisitsAndTheFilterKeeps) {
    TempDir dir;
    writeFile(dir / "T/kept.md", markedTranscript("kept"));
    writeFile(dir / "T/dropped.md", markedTranscript("dropped"));
    writeFile(dir / "T/ill-formed.md", markedTranscript("kept \xFF"));
    writeFile(dir / "T/cut-short.md", markedTranscript("kept \xE2\x82"));
    writeFile(dir / "T/unmarked.md", "---\ntitle: kept\n---\n");
    writeFile(dir / "T/inner/target.md", markedTranscript("kept through a link"));
    fs::create_symlink(dir / "T/inner/target.md", dir / "T/linked.md");
    writeFile(dir / "T/inner/other.md", markedTranscript("dropped through a link"));
    fs::create_symlink(dir / "T/inner/other.md", dir / "T/linked-dropped.md");

    auto visited = [&](const std::function<bool(std::string_view)>& mayHold) {
        std::vector<std::string> paths;
        EXPECT_TRUE(OwnTranscriptScan::forEach(
            dir / "T", "Memory", [&](const std::string& path, std::string&&) { paths.push_back(path); },
            OwnTranscriptScan::UTF8Names::wholePath, mayHold));
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    const std::vector<std::string> all = visited({});
    ASSERT_FALSE(all.empty());
    std::vector<std::string> keptByFilter;
    auto keeps = [](std::string_view bytes) { return bytes.find("title: kept") != std::string_view::npos; };
    for (const std::string& path : all) {
        std::string bytes = ostrel::testing::readFile(path);
        if (keeps(bytes)) keptByFilter.push_back(path);
    }
    const std::vector<std::string> expected = {dir / "T/inner/target.md", dir / "T/kept.md", dir / "T/linked.md"};
    EXPECT_EQ(keptByFilter, expected);
    EXPECT_EQ(visited(keeps), expected);
}

// The raw-text filter runs before the bytes are checked, so it meets bytes
// that are not UTF-8; a file with a stray lead, continuation or invalid byte
// at any offset of text beyond ASCII is still passed over, whether the
// filter keeps it or not, and the well-formed file is still visited.
TEST(OwnTranscriptScan, IllFormedBytesAnywhereAreRefusedBehindTheRawFilter) {
    TempDir dir;
    const std::string body =
        "zephyrine \u00EB \u0930\u094D\u0923 \u0130stanbul \u0416\u00DF zephyr\u00EBne \u4F1A\u8B70 e\u0301";
    writeFile(dir / "T/well-formed.md", markedTranscript(body));
    size_t written = 0;
    for (size_t at = 0; at <= body.size(); ++at) {
        for (const char* bad : {"\xFF", "\x80", "\xE2\x82", "\xC0\xAF"}) {
            const std::string text = body.substr(0, at) + bad + body.substr(at);
            writeFile(dir / ("T/bad-" + std::to_string(written++) + ".md"), markedTranscript(text));
        }
    }
    for (const char* term : {"zephyrine", "stanbul", "e", "zephyrene"}) {
        SCOPED_TRACE(term);
        const ostrel::RawTermFilter filter({term});
        std::vector<std::string> paths;
        EXPECT_TRUE(OwnTranscriptScan::forEach(
            dir / "T", "Memory", [&](const std::string& path, std::string&&) { paths.push_back(path); },
            OwnTranscriptScan::UTF8Names::wholePath, [&](std::string_view bytes) { return filter.mayMatch(bytes); }));
        EXPECT_EQ(paths, std::vector<std::string>{dir / "T/well-formed.md"});
    }
}

} // namespace
