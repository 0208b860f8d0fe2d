// Batched writes: nothing stands under a destination's name before the batch
// is published, an item that appeared meanwhile is never replaced, and no
// temporary outlives the batch.
#include "OstrelPlatform/StagedWrites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "OstrelPlatform/FileSystem.h"
#include "TestSupport.h"

namespace ostrel::platform {
namespace {

using Status = StagedWrites::Published::Status;

std::vector<std::string> everything(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StagedWrites, PublishesInOrderWithoutReplacing) {
    testing::TempDir dir;
    std::vector<StagedWrites::Published> results;
    {
        StagedWrites batch;
        batch.stage(dir / "a.md", "first");
        batch.stage(dir / "b.md", "second");
        batch.stage(dir / "c.md", "third");
        batch.stage(dir / "d.md", "fourth");
        // Staged data lies only in hidden temporaries.
        for (const std::string& name : everything(dir.path())) EXPECT_EQ(name[0], '.') << name;
        EXPECT_EQ(testing::readFile(batch.temporary(1)), "second");
        testing::writeFile(dir / "b.md", "appeared meanwhile");
        results = batch.publish([](size_t index, const auto&) { return index != 2; });
    }
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].status, Status::published);
    EXPECT_EQ(results[1].status, Status::existed);
    EXPECT_EQ(results[2].status, Status::discarded);
    EXPECT_EQ(results[3].status, Status::published);
    EXPECT_EQ(everything(dir.path()), (std::vector<std::string>{"a.md", "b.md", "d.md"}));
    EXPECT_EQ(testing::readFile(dir / "a.md"), "first");
    EXPECT_EQ(testing::readFile(dir / "b.md"), "appeared meanwhile");
}

TEST(StagedWrites, UnpublishedAndFailedFilesLeaveNothing) {
    testing::TempDir dir;
    {
        StagedWrites batch;
        batch.stage(dir / "a.md", "never published");
        EXPECT_THROW(batch.stage(dir / "missing/b.md", "x"), FileError);
        EXPECT_THROW(batch.stage("", "x"), FileError);
    }
    EXPECT_TRUE(everything(dir.path()).empty());

    // A destination folder that vanished before the names were given.
    std::filesystem::create_directories(dir / "gone");
    StagedWrites batch;
    size_t index = batch.stage(dir / "gone/x.md", "x");
    std::filesystem::remove(batch.temporary(index));
    std::filesystem::remove(dir / "gone");
    auto results = batch.publish([](size_t, const auto&) { return true; });
    EXPECT_EQ(results[0].status, Status::failed);
    EXPECT_NE(results[0].reason.find("gone/x.md"), std::string::npos);
}

} // namespace
} // namespace ostrel::platform
