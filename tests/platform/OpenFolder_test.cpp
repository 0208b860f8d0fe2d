// Reads and moves below a folder held open: found from its descriptor with
// no link followed, by openat2 and by the component walk alike, so a folder
// swapped for a link after a check is refused rather than followed out.
#include "OstrelPlatform/OpenFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "SwapAtReopen.h"
#include "TestSupport.h"
#include "TrashSandbox.h"

namespace ostrel::platform {
namespace {

constexpr size_t kAny = readBound::transcript;

const testing::TrashSandbox& sandbox = testing::trashSandbox();

// Each case runs once with openat2 and once with the walk of O_NOFOLLOW opens.
class OpenFolderTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { setOpenat2ForTesting(GetParam()); }
    void TearDown() override { setOpenat2ForTesting(true); }
};

INSTANTIATE_TEST_SUITE_P(BothWays, OpenFolderTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "openat2" : "componentWalk"; });

TEST_P(OpenFolderTest, ReadsBelowTheFolderAndRefusesEveryWayOut) {
    testing::TempDir dir;
    testing::writeFile(dir / "in/sub/a.md", "inside");
    testing::writeFile(dir / "out/a.md", "outside");
    std::filesystem::create_directory_symlink(dir / "out", dir / "in/linked");
    std::filesystem::create_symlink(dir / "in/sub/a.md", dir / "in/file-link.md");
    ::mkfifo((dir / "in/fifo.md").c_str(), 0600);

    const OpenFolder folder = OpenFolder::open(dir / "in");
    ASSERT_TRUE(folder.isOpen());
    EXPECT_EQ(folder.readUTF8("sub/a.md", kAny).contents, "inside");
    EXPECT_EQ(folder.readBytes("./sub//a.md", kAny).contents, "inside");
    struct Row {
        const char* relative;
        FileRead::Status status;
    };
    for (const Row& row :
         {Row{"linked/a.md", FileRead::Status::unreadable}, Row{"file-link.md", FileRead::Status::unreadable},
          Row{"sub/../sub/a.md", FileRead::Status::unreadable}, Row{"../out/a.md", FileRead::Status::unreadable},
          Row{"/etc/hostname", FileRead::Status::unreadable}, Row{"fifo.md", FileRead::Status::unreadable},
          Row{"sub", FileRead::Status::unreadable}, Row{"missing.md", FileRead::Status::missing},
          Row{"sub/missing/a.md", FileRead::Status::missing}}) {
        EXPECT_EQ(folder.readUTF8(row.relative, kAny).status, row.status) << row.relative;
    }
    EXPECT_FALSE(folder.folder("linked").isOpen());
    EXPECT_TRUE(folder.folder("sub").isOpen());
    EXPECT_EQ(folder.relativeOf(dir / "in/sub/a.md"), "sub/a.md");
    EXPECT_EQ(folder.relativeOf(dir / "in"), std::nullopt);
    EXPECT_EQ(folder.relativeOf(dir / "inner/a.md"), std::nullopt);

    // A link-free path, with no link anywhere on it.
    const std::string real = std::filesystem::canonical(dir.path()).string();
    EXPECT_EQ(readUTF8NoLinks(real + "/in/sub/a.md", kAny).contents, "inside");
    EXPECT_FALSE(readUTF8NoLinks(real + "/in/linked/a.md", kAny).ok());
    EXPECT_FALSE(readUTF8NoLinks("in/sub/a.md", kAny).ok());
    EXPECT_EQ(OpenFolder::openNoLinks(real + "/in").readUTF8("sub/a.md", kAny).contents, "inside");
    EXPECT_FALSE(OpenFolder::openNoLinks(real + "/in/linked").isOpen());
}

// The check passed on "sub/a.md"; between it and the open, "sub" becomes a
// link to a folder outside holding a file of the same name.
TEST_P(OpenFolderTest, AFolderSwappedForALinkAfterTheCheckIsRefused) {
    testing::TempDir dir;
    testing::writeFile(dir / "in/sub/a.md", "inside");
    testing::writeFile(dir / "out/a.md", "outside");
    const OpenFolder folder = OpenFolder::open(dir / "in");
    {
        const testing::SwapAtReopen swap(dir / "in/sub", dir / "out");
        const FileRead read = folder.readUTF8("sub/a.md", kAny);
        ASSERT_TRUE(swap.swapped());
        EXPECT_FALSE(read.ok()) << read.contents;
    }
    std::filesystem::remove(dir / "in/sub");
    std::filesystem::rename(dir / "in/sub.aside", dir / "in/sub");
    {
        const std::string real = std::filesystem::canonical(dir.path()).string();
        const testing::SwapAtReopen swap(dir / "in/sub", dir / "out");
        const FileRead read = readUTF8NoLinks(real + "/in/sub/a.md", kAny);
        ASSERT_TRUE(swap.swapped());
        EXPECT_FALSE(read.ok()) << read.contents;
    }
}

TEST_P(OpenFolderTest, AMoveToTheTrashAfterASwapMovesNothingOutside) {
    if (!sandbox.sameVolumeAsHome) GTEST_SKIP() << "temporary folder is not on the home volume";
    testing::TempDir dir;
    testing::writeFile(dir / "in/sub/twin.txt", "inside");
    testing::writeFile(dir / "out/twin.txt", "outside");
    const OpenFolder folder = OpenFolder::open(dir / "in");
    {
        const testing::SwapAtReopen swap(dir / "in/sub", dir / "out");
        EXPECT_THROW(folder.moveToTrash("sub/twin.txt"), FileError);
        ASSERT_TRUE(swap.swapped());
    }
    EXPECT_EQ(testing::readFile(dir / "out/twin.txt"), "outside");
    EXPECT_EQ(testing::readFile(dir / "in/sub.aside/twin.txt"), "inside");
    EXPECT_THROW(folder.moveToTrash("../out/twin.txt"), FileError);
    EXPECT_EQ(testing::readFile(dir / "out/twin.txt"), "outside");

    // Unswapped, the move goes through, recorded under the folder's path.
    std::filesystem::remove(dir / "in/sub");
    std::filesystem::rename(dir / "in/sub.aside", dir / "in/sub");
    const std::string name = GetParam() ? "twin-a.txt" : "twin-b.txt";
    std::filesystem::rename(dir / "in/sub/twin.txt", dir / ("in/sub/" + name));
    folder.moveToTrash("sub/" + name);
    EXPECT_FALSE(std::filesystem::exists(dir / ("in/sub/" + name)));
    // Another test file's sandbox may have set the data folder last.
    const std::string dataHome = std::getenv("XDG_DATA_HOME");
    EXPECT_EQ(testing::readFile(dataHome + "/Trash/files/" + name), "inside");
    const std::string info = testing::readFile(dataHome + "/Trash/info/" + name + ".trashinfo");
    EXPECT_NE(info.find("\nPath=" + dir / ("in/sub/" + name) + "\n"), std::string::npos) << info;
}

// A path far longer than the kernel looks up names nothing, and costs its
// length to refuse: a megabyte of pieces rebuilt at each piece would take
// minutes.
TEST_P(OpenFolderTest, AVeryLongPathIsRefusedInLinearWork) {
    testing::TempDir dir;
    testing::writeFile(dir / "in/sub/a.md", "inside");
    std::string relative = "sub";
    while (relative.size() < (size_t{1} << 20)) relative += "/a";
    relative += "/a.md";
    const OpenFolder folder = OpenFolder::open(dir / "in");
    EXPECT_FALSE(folder.readUTF8(relative, kAny).ok());
    EXPECT_FALSE(folder.folder(relative).isOpen());
    EXPECT_THROW(folder.moveToTrash(relative), FileError);
    const std::string real = std::filesystem::canonical(dir.path()).string();
    EXPECT_FALSE(readUTF8NoLinks(real + "/in/" + relative, kAny).ok());
    EXPECT_EQ(testing::readFile(dir / "in/sub/a.md"), "inside");
}

// Folders of long names nested below a folder, each holding a file of a
// long name, made and removed from descriptors level by level: deeper than
// a path the kernel can name, which a removal by path could not reach.
class NestedLongNames {
public:
    static constexpr size_t kNameLength = 200;
    static inline const std::string kFolder = std::string(kNameLength, 'd');
    static inline const std::string kFile = std::string(kNameLength - 3, 'f') + ".md";

    NestedLongNames(const std::string& root, int levels) : root_(root) {
        int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < levels && fd >= 0; ++i) {
            if (::mkdirat(fd, kFolder.c_str(), 0700) != 0) break;
            const int child = ::openat(fd, kFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = child;
            if (fd < 0) break;
            const int file = ::openat(fd, kFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (file < 0 || ::write(file, "deep", 4) != 4) break;
            ::close(file);
            ++made_;
        }
        if (fd >= 0) ::close(fd);
    }
    ~NestedLongNames() {
        std::vector<int> folders{::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        while (folders.back() >= 0)
            folders.push_back(::openat(folders.back(), kFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        folders.pop_back();
        for (auto fd = folders.rbegin(); fd != folders.rend(); ++fd) {
            ::unlinkat(*fd, kFile.c_str(), 0);
            ::unlinkat(*fd, kFolder.c_str(), AT_REMOVEDIR);
            ::close(*fd);
        }
    }
    NestedLongNames(const NestedLongNames&) = delete;
    NestedLongNames& operator=(const NestedLongNames&) = delete;
    int made() const { return made_; }
    // The folder `level` levels down, relative to the root.
    static std::string folderAt(int level) {
        std::string relative;
        for (int i = 0; i < level; ++i) relative += (i == 0 ? "" : "/") + kFolder;
        return relative;
    }

private:
    std::string root_;
    int made_ = 0;
};

// Either way a path is looked up as the kernel looks it up: a folder part
// it can name is opened however long the whole path is, one it cannot is
// refused, though the folders are there to be walked one by one.
TEST_P(OpenFolderTest, ALongPathIsLookedUpAsTheKernelWouldLookItUp) {
    testing::TempDir dir;
    std::filesystem::create_directory(dir / "in");
    constexpr int namable = (PATH_MAX - 1) / (NestedLongNames::kNameLength + 1);
    const NestedLongNames nested(dir / "in", namable + 1);
    ASSERT_EQ(nested.made(), namable + 1);
    const OpenFolder folder = OpenFolder::open(dir / "in");

    const std::string deepest = NestedLongNames::folderAt(namable);
    const std::string inDeepest = deepest + "/" + NestedLongNames::kFile;
    ASSERT_LT(deepest.size(), size_t{PATH_MAX});
    ASSERT_GE(inDeepest.size(), size_t{PATH_MAX});
    EXPECT_EQ(folder.readUTF8(inDeepest, kAny).contents, "deep");
    EXPECT_TRUE(folder.folder(deepest).isOpen());

    const std::string beyond = NestedLongNames::folderAt(namable + 1);
    ASSERT_GE(beyond.size(), size_t{PATH_MAX});
    const FileRead read = folder.readUTF8(beyond + "/" + NestedLongNames::kFile, kAny);
    EXPECT_EQ(read.status, FileRead::Status::unreadable) << read.contents;
    const OpenFolder below = folder.folder(beyond);
    EXPECT_FALSE(below.isOpen());
    EXPECT_EQ(below.error(), ENAMETOOLONG);
    EXPECT_THROW(folder.moveToTrash(beyond + "/" + NestedLongNames::kFile), FileError);
}

} // namespace
} // namespace ostrel::platform
