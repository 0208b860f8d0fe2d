// Moving files to the Trash through GIO, into a private XDG data folder so
// the user's own Trash is never touched.
#include "OstrelPlatform/Trash.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "OstrelPlatform/FileSystem.h"
#include "TestSupport.h"
#include "TrashSandbox.h"

namespace ostrel::platform {
namespace {

const testing::TrashSandbox sandbox;

#define REQUIRE_HOME_VOLUME()                                                                                          \
    if (!sandbox.sameVolumeAsHome) GTEST_SKIP() << "temporary folder is not on the home volume"

TEST(Trash, MovesTheFileAndRecordsWhereItCameFrom) {
    REQUIRE_HOME_VOLUME();
    testing::TempDir dir;
    const std::string file = dir / "notes twin.txt";
    testing::writeFile(file, "contents");
    moveToTrash(file);
    EXPECT_FALSE(std::filesystem::exists(file));
    const std::string trashed = sandbox.dataHome + "/Trash/files/notes twin.txt";
    EXPECT_EQ(testing::readFile(trashed), "contents");
    const std::string info = testing::readFile(sandbox.dataHome + "/Trash/info/notes twin.txt.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0u) << info;
    EXPECT_NE(info.find("Path="), std::string::npos);
    EXPECT_NE(info.find("notes%20twin.txt\n"), std::string::npos) << info;
    EXPECT_NE(info.find("DeletionDate="), std::string::npos);
}

TEST(Trash, SameNameTwiceKeepsBoth) {
    REQUIRE_HOME_VOLUME();
    testing::TempDir a, b;
    testing::writeFile(a / "same.txt", "first");
    testing::writeFile(b / "same.txt", "second");
    moveToTrash(a / "same.txt");
    moveToTrash(b / "same.txt");
    size_t found = 0;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox.dataHome + "/Trash/files")) {
        if (entry.path().filename().string().rfind("same", 0) == 0) ++found;
    }
    EXPECT_EQ(found, 2u);
}

TEST(Trash, FoldersAndFailures) {
    REQUIRE_HOME_VOLUME();
    testing::TempDir dir;
    testing::writeFile(dir / "folder/inside.txt", "x");
    moveToTrash(dir / "folder");
    EXPECT_FALSE(std::filesystem::exists(dir / "folder"));
    EXPECT_EQ(testing::readFile(sandbox.dataHome + "/Trash/files/folder/inside.txt"), "x");

    try {
        moveToTrash(dir / "missing.txt");
        FAIL() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code, ENOENT);
        EXPECT_EQ(error.path, dir / "missing.txt");
    }
    EXPECT_THROW(moveToTrash(""), FileError);
    // Through the file manager, which is where callers reach it.
    testing::writeFile(dir / "via.txt", "y");
    files().trashItem(dir / "via.txt");
    EXPECT_FALSE(std::filesystem::exists(dir / "via.txt"));
}

} // namespace
} // namespace ostrel::platform
