// A folder import writes its new files as one batch: names that the batch
// will publish are taken for later sources, and nothing but finished files
// ever stands under a real name.
#include "OstrelMarkdownKit/TranscriptImportRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "TestSupport.h"

namespace ostrel {
namespace {

using Runner = TranscriptImportRunner;
using Outcome = Runner::Outcome;
using Format = TranscriptImport::Format;

const char* const kCallVTT =
    "WEBVTT\n\n00:01.000 --> 00:02.000\n<v Ann>Hello there</v>\n\n"
    "00:02.000 --> 00:03.000\n<v Bob>Hi Ann</v>\n";
const char* const kSRT =
    "1\n00:00:01,000 --> 00:00:02,000\nAnn: Hello there\n\n"
    "2\n00:00:02,000 --> 00:00:03,000\nBob: Hi Ann\n";

// Every name in the folder, hidden ones included.
std::vector<std::string> everything(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(TranscriptImportBatch, PendingNamesAreTakenUnlessTheyNameTheSource) {
    testing::TempDir dir;
    // Two sources whose first names collide, and a third with the first's file name.
    testing::writeFile(dir / "in/a/call.srt", kSRT);
    testing::writeFile(dir / "in/b/call.vtt", kCallVTT);
    testing::writeFile(dir / "in/c/call.srt", kSRT);
    auto outcomes = Runner::importFolder(dir / "in", dir / "out", "Memory");
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].outcome, Outcome::imported(dir / "out/call.md", Format::srt, 2));
    EXPECT_EQ(outcomes[1].outcome, Outcome::imported(dir / "out/call (imported 2).md", Format::webVTT, 2));
    EXPECT_EQ(outcomes[2].outcome, Outcome::alreadyImported(dir / "out/call.md"));
    // No temporary is left behind, and each file holds its own source's text.
    EXPECT_EQ(everything(dir / "out"), (std::vector<std::string>{"call (imported 2).md", "call.md"}));
    EXPECT_NE(testing::readFile(dir / "out/call.md").find("imported_from: call.srt\n"), std::string::npos);
    EXPECT_NE(testing::readFile(dir / "out/call (imported 2).md").find("imported_from: call.vtt\n"), std::string::npos);

    // A second run over the same folder writes nothing.
    auto again = Runner::importFolder(dir / "in", dir / "out", "Memory");
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[1].outcome, Outcome::alreadyImported(dir / "out/call (imported 2).md"));
    EXPECT_EQ(everything(dir / "out"), (std::vector<std::string>{"call (imported 2).md", "call.md"}));
}

TEST(TranscriptImportBatch, NewFilesGetTheUmaskedMode) {
    testing::TempDir dir;
    testing::writeFile(dir / "in/call.vtt", kCallVTT);
    const mode_t previous = ::umask(027);
    auto outcome = Runner::importFile(dir / "in/call.vtt", dir / "out").outcome;
    ::umask(previous);
    ASSERT_EQ(outcome.kind, Outcome::Kind::imported);
    EXPECT_EQ(std::filesystem::status(dir / "out/call.md").permissions(), std::filesystem::perms::owner_read |
                                                                              std::filesystem::perms::owner_write |
                                                                              std::filesystem::perms::group_read);
}

} // namespace
} // namespace ostrel
