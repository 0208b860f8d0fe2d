// Tests of the default file manager: link-following queries, folder creation,
// the walk's hidden-entry and link rules, missing versus unreadable reads,
// strict UTF-8, and atomic writes that never leave a partial file or a
// temporary behind and never write through a link.
#include "OstrelPlatform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "OstrelPlatform/OpenFolder.h"
#include "TestSupport.h"
#include "Unprivileged.h"

namespace {

using ostrel::platform::FileError;
using ostrel::platform::FileManager;
using ostrel::platform::FileRead;
using ostrel::platform::WalkEntry;
using ostrel::testing::readFile;
using ostrel::testing::runWherePermissionsBind;
using ostrel::testing::TempDir;
using ostrel::testing::writeFile;

FileManager& fm() { return FileManager::defaultManager(); }

// A bound no test file here reaches.
constexpr size_t kAny = ostrel::platform::readBound::transcript;

mode_t processUmask() {
    // The umask can be read only by setting it, so it is changed to 022 for a moment and put back.
    // It belongs to the whole process.
    mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    // lstat gives the mode of a link itself, not of its target. On failure the test is marked
    // failed and the zeroed struct gives mode 0.
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

void makeLink(const std::string& target, const std::string& link) {
    // A failed ASSERT leaves this helper only; the calling test is marked failed but runs on.
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
}

// Names in a folder, hidden ones included, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    // The iterator leaves out "." and "..", but not other dot names, so a leftover temporary shows
    // up in the comparisons. Its order is unspecified, hence the sort.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// ---- Queries ----------------------------------------------------------------

TEST(FileSystemTest, QueriesFollowLinksExceptIsSymlink) {
    TempDir dir;
    writeFile(dir / "file.txt", "x");
    std::filesystem::create_directory(dir / "folder");
    makeLink(dir / "file.txt", dir / "toFile");
    makeLink(dir / "folder", dir / "toFolder");
    makeLink(dir / "nothing", dir / "dangling");

    struct Row {
        std::string name;
        bool exists, isDirectory, isRegularFile, isSymlink;
    };
    // For a link, the first three answers describe the target and the last one the link. So
    // "dangling" does not exist and yet is a symlink, while "missing" is false throughout.
    const std::vector<Row> rows = {
        {"file.txt", true, false, true, false},  {"folder", true, true, false, false},
        {"toFile", true, false, true, true},     {"toFolder", true, true, false, true},
        {"dangling", false, false, false, true}, {"missing", false, false, false, false},
    };
    for (const auto& row : rows) {
        std::string p = dir / row.name;
        EXPECT_EQ(fm().exists(p), row.exists) << row.name;
        EXPECT_EQ(fm().isDirectory(p), row.isDirectory) << row.name;
        EXPECT_EQ(fm().isRegularFile(p), row.isRegularFile) << row.name;
        EXPECT_EQ(fm().isSymlink(p), row.isSymlink) << row.name;
    }
}

TEST(FileSystemTest, ModificationDateKeepsNanosecondsAndFollowsLinks) {
    TempDir dir;
    writeFile(dir / "a.md", "x");
    makeLink(dir / "a.md", dir / "link");
    // The first time is the access time, the second the modification time. They differ by 0.123 s,
    // so a query that read the wrong one would fail the check below.
    const struct timespec times[2] = {{1700000000, 0}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "a.md").c_str(), times, 0), 0);

    auto date = fm().modificationDate(dir / "a.md");
    ASSERT_TRUE(date.has_value());
    // Near 1.7e9 neighbouring doubles lie about 2.4e-7 apart, so the nanoseconds cannot come back
    // exactly. The tolerance of 1e-6 allows for that and still rejects a date cut to whole
    // milliseconds.
    EXPECT_NEAR(date->seconds, 1700000000.123456789, 1e-6);
    auto viaLink = fm().modificationDate(dir / "link");
    ASSERT_TRUE(viaLink.has_value());
    EXPECT_EQ(*viaLink, *date);
    EXPECT_FALSE(fm().modificationDate(dir / "missing").has_value());
}

// ---- Folders ----------------------------------------------------------------

TEST(FileSystemTest, CreateDirectoriesMakesParentsAndAcceptsAnExistingFolder) {
    TempDir dir;
    std::string deep = dir / "a/b/c";
    fm().createDirectories(deep);
    EXPECT_TRUE(fm().isDirectory(deep));
    // The usual rule for new folders: with a umask of 022 this is 0755.
    EXPECT_EQ(modeOf(deep), 0777 & ~processUmask());
    // Asking again for a folder that exists, with or without a trailing slash, is a success and
    // not an error.
    EXPECT_NO_THROW(fm().createDirectories(deep));
    EXPECT_NO_THROW(fm().createDirectories(dir / "a/b/"));

    // A link to a folder on the way is followed.
    makeLink(dir / "a", dir / "toA");
    fm().createDirectories(dir / "toA/b/d");
    EXPECT_TRUE(fm().isDirectory(dir / "a/b/d"));
}

TEST(FileSystemTest, CreateDirectoriesRefusesAFileInTheWay) {
    TempDir dir;
    writeFile(dir / "file", "keep");
    // The file stands at the target itself, one level above it and two levels above it. In each
    // case the error names the path that was asked for, not the component in the way.
    for (const std::string& target : {dir / "file", dir / "file/sub", dir / "file/sub/deeper"}) {
        try {
            fm().createDirectories(target);
            ADD_FAILURE() << "no error for " << target;
        } catch (const FileError& error) {
            EXPECT_EQ(error.code, ENOTDIR) << target;
            EXPECT_EQ(error.path, target);
        }
    }
    EXPECT_EQ(readFile(dir / "file"), "keep");
    EXPECT_THROW(fm().createDirectories(""), FileError);
}

TEST(FileSystemTest, ContentsOfDirectoryListsNamesWithHiddenOnes) {
    TempDir dir;
    writeFile(dir / "b.md", "");
    writeFile(dir / ".hidden", "");
    writeFile(dir / "sub/inner.md", "");
    // The result is compared without sorting it first, so the listing has to come in byte order:
    // '.' sorts before the letters.
    EXPECT_EQ(fm().contentsOfDirectory(dir.path()), (std::vector<std::string>{".hidden", "b.md", "sub"}));
    // A missing folder and a plain file both give an empty list without an exception, so a caller
    // can't tell them from an empty folder.
    EXPECT_TRUE(fm().contentsOfDirectory(dir / "missing").empty());
    EXPECT_TRUE(fm().contentsOfDirectory(dir / "b.md").empty());
}

TEST(FileSystemTest, RemoveTakesFilesLinksAndEmptyFolders) {
    TempDir dir;
    writeFile(dir / "file", "x");
    writeFile(dir / "target", "stays");
    makeLink(dir / "target", dir / "link");
    writeFile(dir / "full/inner", "x");
    std::filesystem::create_directory(dir / "empty");

    fm().remove(dir / "file");
    // Removing a link takes the link itself; the check on "target" below would fail if it were
    // followed.
    fm().remove(dir / "link");
    fm().remove(dir / "empty");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"full", "target"}));
    EXPECT_EQ(readFile(dir / "target"), "stays");

    // A folder with something in it is refused, not emptied: remove does not descend.
    EXPECT_THROW(fm().remove(dir / "full"), FileError);
    EXPECT_TRUE(fm().isRegularFile(dir / "full/inner"));
    try {
        fm().remove(dir / "missing");
        ADD_FAILURE() << "removing a missing item succeeded";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code, ENOENT);
    }
}

TEST(FileSystemTest, MoveRenamesAndReportsAMissingSource) {
    TempDir dir;
    writeFile(dir / "a", "content");
    fm().move(dir / "a", dir / "b");
    EXPECT_FALSE(fm().exists(dir / "a"));
    EXPECT_EQ(readFile(dir / "b"), "content");
    try {
        fm().move(dir / "a", dir / "c");
        ADD_FAILURE() << "moving a missing item succeeded";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code, ENOENT);
        // The error carries the source path, although the call names two paths.
        EXPECT_EQ(error.path, dir / "a");
    }
}

// ---- Walk -------------------------------------------------------------------

std::vector<WalkEntry> sorted(std::vector<WalkEntry> entries) {
    // Siblings come in no promised order, so the tests sort by path before they compare.
    std::sort(entries.begin(), entries.end(), [](const WalkEntry& a, const WalkEntry& b) { return a.path < b.path; });
    return entries;
}

TEST(FileSystemTest, WalkSkipsHiddenEntriesAndDoesNotFollowFolderLinks) {
    TempDir dir;
    const std::string root = dir / "root";
    writeFile(root + "/a.md", "");
    writeFile(root + "/.hidden.md", "");
    writeFile(root + "/.git/config.md", "");
    writeFile(root + "/.git/deeper/x.md", "");
    writeFile(root + "/notes/b.md", "");
    writeFile(root + "/notes/.cache/c.md", "");
    writeFile(root + "/notes/deep/d.md", "");
    makeLink(root + "/notes", root + "/linkdir");
    makeLink(root + "/notes", root + "/.hiddenlink");
    makeLink(root + "/a.md", root + "/linkfile.md");
    makeLink("loop", root + "/loop");   // a link to itself
    // Followed, this link would lead root/notes/up/notes/up and so on without end.
    makeLink("..", root + "/notes/up"); // a cycle back to the root
    writeFile(dir / "outside/o.md", "");
    makeLink(dir / "outside", root + "/notes/out"); // a link leaving the tree

    auto entries = fm().walk(root);
    // After the path come the folder flag, which looks through a link, and the link flag. A link
    // to a folder has both set and nothing listed below it. The self-link "loop" cannot be
    // resolved, so it counts as a link but not as a folder. Hidden names are absent, links
    // included, with everything below them.
    const std::vector<WalkEntry> expected = {
        {root + "/a.md", false, false},       {root + "/linkdir", true, true},
        {root + "/linkfile.md", false, true}, {root + "/loop", false, true},
        {root + "/notes", true, false},       {root + "/notes/b.md", false, false},
        {root + "/notes/deep", true, false},  {root + "/notes/deep/d.md", false, false},
        {root + "/notes/out", true, true},    {root + "/notes/up", true, true},
    };
    EXPECT_EQ(sorted(entries), expected);

    // Depth first: a folder comes before everything below it.
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string parent = std::filesystem::path(entries[i].path).parent_path().string();
        // The root is not an entry of its own walk, so what lies directly in it has no parent to
        // find.
        if (parent == root) continue;
        auto at = std::find_if(entries.begin(), entries.end(), [&](const WalkEntry& e) { return e.path == parent; });
        ASSERT_NE(at, entries.end()) << entries[i].path;
        // This needs the walk's own order, which is why it uses the unsorted entries.
        EXPECT_LT(at - entries.begin(), static_cast<long>(i)) << entries[i].path;
    }
}

TEST(FileSystemTest, WalkRootForms) {
    TempDir dir;
    writeFile(dir / "root/a.md", "");
    writeFile(dir / "root/sub/b.md", "");
    makeLink(dir / "root", dir / "rootLink");

    // A trailing slash does not double the separator.
    EXPECT_EQ(sorted(fm().walk(dir / "root/")), (std::vector<WalkEntry>{{dir / "root/a.md", false, false},
                                                                        {dir / "root/sub", true, false},
                                                                        {dir / "root/sub/b.md", false, false}}));
    // The root itself may be a link; paths keep the form they were asked with.
    EXPECT_EQ(sorted(fm().walk(dir / "rootLink")), (std::vector<WalkEntry>{{dir / "rootLink/a.md", false, false},
                                                                           {dir / "rootLink/sub", true, false},
                                                                           {dir / "rootLink/sub/b.md", false, false}}));
    // A root that is missing, is a file or is an empty path gives an empty walk and no exception.
    EXPECT_TRUE(fm().walk(dir / "missing").empty());
    EXPECT_TRUE(fm().walk(dir / "root/a.md").empty());
    EXPECT_TRUE(fm().walk("").empty());
}

TEST(FileSystemTest, WalkPassesOverUnreadableFolders) {
    // The body runs where file permissions take effect. A non-empty result is the reason it could
    // not run, and the test is then skipped.
    const std::string skipped = runWherePermissionsBind([](const TempDir& dir) {
        const std::string root = dir / "root";
        writeFile(root + "/locked/secret.md", "");
        writeFile(root + "/open/x.md", "");
        ASSERT_EQ(::chmod((root + "/locked").c_str(), 0), 0);

        // The walk's result is stored and the mode put back before anything is compared, so a
        // failed check does not leave the folder locked. The locked folder is still listed, since
        // its name is read from its parent.
        auto entries = sorted(fm().walk(root));
        ::chmod((root + "/locked").c_str(), 0700);
        EXPECT_EQ(entries, (std::vector<WalkEntry>{{root + "/locked", true, false},
                                                   {root + "/open", true, false},
                                                   {root + "/open/x.md", false, false}}));

        // With the root itself closed, not even the names in it can be read.
        ASSERT_EQ(::chmod(root.c_str(), 0), 0);
        EXPECT_TRUE(fm().walk(root).empty());
        ::chmod(root.c_str(), 0700);
    });
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// Makes `levels` nested folders in `root`, through descriptors (their paths
// grow past what the kernel names), and removes them again.
class NestedFolders {
public:
    // Long names: few levels fit in a path the kernel can name.
    static constexpr const char* kName =
        "level-level-level-level-level-level-level-level-level-level-level-level-level-level-level-level-";

    // Goes down one level at a time, relative to the descriptor of the level above, so no long
    // path is ever passed to the kernel and one or two descriptors are open at a time. A failure
    // ends the loop early; the test compares made() with the number it asked for.
    NestedFolders(const std::string& root, int levels) : root_(root) {
        int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < levels && fd >= 0; ++i) {
            if (::mkdirat(fd, kName, 0700) != 0) break;
            // Counted as soon as the folder exists, before it is opened, so the destructor also
            // removes a level that could not be opened.
            ++made_;
            int child = ::openat(fd, kName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            // If opening failed this is -1, which ends the loop and skips the close after it.
            fd = child;
        }
        if (fd >= 0) ::close(fd);
    }
    // Unlike the constructor, this holds a descriptor for each level at once, so 2000 levels need
    // about 2000 descriptors.
    ~NestedFolders() {
        // Each level's descriptor on the way down, then bottom up.
        std::vector<int> folders{::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        // The first descriptor is the root, and each one is the parent of the next level. So made_
        // descriptors are enough: the deepest folder is removed through its parent and needs none
        // of its own.
        while (static_cast<int>(folders.size()) < made_ && folders.back() >= 0)
            folders.push_back(::openat(folders.back(), kName, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // A folder can be removed only when it is empty, so the deepest goes first.
        for (auto fd = folders.rbegin(); fd != folders.rend(); ++fd) {
            if (*fd >= 0) {
                ::unlinkat(*fd, kName, AT_REMOVEDIR);
                ::close(*fd);
            }
        }
    }
    // A copy would remove the same folders a second time.
    NestedFolders(const NestedFolders&) = delete;
    NestedFolders& operator=(const NestedFolders&) = delete;
    int made() const { return made_; }

private:
    std::string root_;
    int made_ = 0;
};

// A tree deeper than a path can name (made by another program, or on
// purpose) must not end the walker: the walk goes no deeper than a path
// the kernel can name, and lists the rest of the tree.
TEST(FileSystemTest, AWalkOfAFolderTreeDeeperThanAPathCanNameEnds) {
    TempDir dir;
    const std::string root = dir / "root";
    writeFile(root + "/a.md", "");
    constexpr int levels = 2000;
    rlimit files{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    // The soft limit can be raised no further than the hard one, so a low hard limit means
    // skipping. The extra 100 leave room for descriptors already open.
    if (files.rlim_max != RLIM_INFINITY && files.rlim_max < levels + 100)
        GTEST_SKIP() << "too few descriptors to open every level";
    // Room for every level's descriptor, here for the removal and in the walker.
    struct Descriptors {
        // Puts the old limit back however the test ends, a failed ASSERT included.
        rlimit saved;
        ~Descriptors() { ::setrlimit(RLIMIT_NOFILE, &saved); }
    } restore{files};
    rlimit more = files;
    if (more.rlim_max == RLIM_INFINITY || more.rlim_max > static_cast<rlim_t>(levels + 100))
        more.rlim_cur = std::max<rlim_t>(files.rlim_cur, levels + 100);
    else
        more.rlim_cur = more.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &more), 0);
    // Declared after the guard for the limit, so it is destroyed before it: the removal still runs
    // with the raised limit.
    NestedFolders nested(root, levels);
    ASSERT_EQ(nested.made(), levels);

    // The walk runs in a child because a stack overflow ends the whole process. Here it ends the
    // child, and the parent reports the signal.
    const pid_t child = ::fork();
    if (child == 0) {
        // A small stack, which recursion through every level overflows.
        rlimit stack{512 << 10, 512 << 10};
        // The exit codes name the failure: 3 the stack limit could not be set, 4 the walk did not
        // report a.md, 5 it reported a path longer than twice PATH_MAX.
        if (::setrlimit(RLIMIT_STACK, &stack) != 0) ::_exit(3);
        size_t deepest = 0;
        bool sawFile = false;
        ostrel::platform::walkEach(root, [&](const ostrel::platform::WalkVisit& visit) {
            deepest = std::max(deepest, visit.entry.path.size());
            sawFile = sawFile || visit.entry.path == root + "/a.md";
        });
        ::_exit(!sawFile ? 4 : deepest > 2 * PATH_MAX ? 5 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Checked first, because WEXITSTATUS has a meaning only for a child that exited by itself.
    ASSERT_FALSE(WIFSIGNALED(status)) << "the walk ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ---- Reads ------------------------------------------------------------------

TEST(FileSystemTest, ReadsTellMissingFromUnreadable) {
    TempDir dir;
    writeFile(dir / "file.txt", "hello");
    writeFile(dir / "empty.txt", "");
    std::filesystem::create_directory(dir / "folder");
    makeLink(dir / "nothing", dir / "dangling");
    makeLink("loopA", dir / "loopB");
    makeLink("loopB", dir / "loopA");
    // Opening a pipe for reading normally blocks until a writer opens it, and none ever does here.
    // A read that waited would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    struct Row {
        std::string name;
        FileRead::Status status;
        std::string contents;
    };
    // "missing" covers a path that leads nowhere, even one that goes through a plain file.
    // "unreadable" means that something is there but gives no contents: a folder, a pipe, or links
    // that lead to each other.
    const std::vector<Row> rows = {
        {"file.txt", FileRead::Status::ok, "hello"}, {"empty.txt", FileRead::Status::ok, ""},
        {"missing", FileRead::Status::missing, ""},  {"file.txt/below", FileRead::Status::missing, ""},
        {"dangling", FileRead::Status::missing, ""}, {"folder", FileRead::Status::unreadable, ""},
        {"fifo", FileRead::Status::unreadable, ""}, // must not wait for a writer
        {"loopA", FileRead::Status::unreadable, ""},
    };
    for (const auto& row : rows) {
        // Both reads have to report the same status, so a caller may change from one to the other
        // without new cases.
        for (const auto& read : {fm().readBytes(dir / row.name, kAny), fm().readUTF8(dir / row.name, kAny)}) {
            EXPECT_EQ(read.status, row.status) << row.name;
            EXPECT_EQ(read.contents, row.contents) << row.name;
        }
    }
    // This device never runs out of bytes, so reading to its end is impossible.
    EXPECT_EQ(fm().readBytes("/dev/zero", kAny).status, FileRead::Status::unreadable);
}

TEST(FileSystemTest, NoFollowReadRefusesALinkButReadsFiles) {
    TempDir dir;
    writeFile(dir / "file.md", "hello");
    // E9 announces a three-byte sequence in UTF-8, and the text ends right after it.
    writeFile(dir / "bad.md", "caf\xE9");
    makeLink(dir / "file.md", dir / "link.md");
    ASSERT_EQ(::mkfifo((dir / "fifo.md").c_str(), 0600), 0);
    EXPECT_EQ(fm().readUTF8NoFollow(dir / "file.md", kAny).contents, "hello");
    // The link's target is a good file, so the refusal comes from the link alone.
    EXPECT_EQ(fm().readUTF8NoFollow(dir / "link.md", kAny).status, FileRead::Status::unreadable);
    EXPECT_EQ(fm().readUTF8NoFollow(dir / "fifo.md", kAny).status, FileRead::Status::unreadable);
    EXPECT_EQ(fm().readUTF8NoFollow(dir / "bad.md", kAny).status, FileRead::Status::invalidUTF8);
    EXPECT_EQ(fm().readUTF8NoFollow(dir / "missing.md", kAny).status, FileRead::Status::missing);
}

// One string reused for a folder's reads, as the scan's workers reuse theirs,
// holds each time just what a fresh read gives: no byte of a longer file
// read before it, and nothing after a refused read.
TEST(FileSystemTest, AReadIntoAReusedStringHoldsWhatAFreshReadGives) {
    TempDir dir;
    // With its 200003 bytes this file stays under the bound of 300000 used below, while bound.md
    // is one byte over it.
    writeFile(dir / "long.md", std::string(200000, 'L') + "end");
    writeFile(dir / "short.md", "short");
    writeFile(dir / "empty.md", "");
    writeFile(dir / "bound.md", std::string(300001, 'b'));
    ASSERT_EQ(::symlink("short.md", (dir / "link.md").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo.md").c_str(), 0600), 0);
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    std::string reused;
    // The order matters: a short and an empty file each follow the long one, and each refused read
    // follows a successful one, so bytes left over from before would show. The last read shows
    // that the string still works after two refusals in a row.
    for (const std::string name : {"long.md", "short.md", "long.md", "empty.md", "bound.md", "short.md", "link.md",
                                   "long.md", "fifo.md", "missing.md", "short.md"}) {
        const FileRead fresh = ostrel::platform::WalkVisit::readBytesNoFollowAt(folder, name, 300000);
        const bool read = ostrel::platform::WalkVisit::readBytesNoFollowAtInto(folder, name, 300000, reused);
        EXPECT_EQ(read, fresh.ok()) << name;
        EXPECT_EQ(reused, fresh.contents) << name;
        // Compares with the file itself as well, since the fresh and the reused read could both be
        // wrong in the same way.
        EXPECT_EQ(reused, read ? readFile(dir / name) : "") << name;
    }
    ::close(folder);
}

// A file larger than the read's bound is unreadable for that read, found
// from its size before a byte is read: a sparse 64 GB file under a bound of
// 63 GB costs nothing, where reading it would ask for 63 GB of memory. A file
// that reports no size, or a pipe, is read no further than one byte past it.
TEST(FileSystemTest, AFileLargerThanTheReadsBoundIsPassedOverUnread) {
    TempDir dir;
    constexpr size_t gibibyte = size_t{1} << 30;
    {
        const int fd = ::open((dir / "huge.md").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(64 * gibibyte)), 0);
        ::close(fd);
    }
    // Sixteen bytes under a bound of 16 are accepted and seventeen are refused: the bound is the
    // largest size allowed.
    writeFile(dir / "sixteen.md", "0123456789abcdef");
    writeFile(dir / "seventeen.md", "0123456789abcdefg");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    struct Row {
        std::string name;
        size_t bound;
        bool tooLarge;
    };
    const std::vector<Row> rows = {
        {"huge.md", 63 * gibibyte, true},   {"sixteen.md", 16, false},
        {"seventeen.md", 16, true},         {"/proc/self/status", 16, true}, // reports no size
        {"/proc/self/status", kAny, false},
    };
    std::vector<std::string> walked;
    for (const auto& row : rows) {
        // Rows that begin with a slash are paths of their own; the others are names in the test's
        // folder.
        const std::string file = row.name.front() == '/' ? row.name : dir / row.name;
        std::vector<FileRead> reads;
        reads.push_back(fm().readBytes(file, row.bound));
        reads.push_back(fm().readUTF8(file, row.bound));
        reads.push_back(fm().readUTF8NoFollow(file, row.bound));
        reads.push_back(fm().readUTF8OrPipe(file, row.bound));
        // The walk covers the temporary folder only, so the /proc rows get the four direct reads.
        if (row.name.front() != '/') {
            ostrel::platform::walkEach(dir.path(), [&](const ostrel::platform::WalkVisit& at) {
                if (at.entry.path != file) return;
                reads.push_back(at.readBytesNoFollow(row.bound));
                reads.push_back(at.readUTF8NoFollow(row.bound));
            });
            // Four direct reads and two from the walk. A smaller number would mean that the walk
            // never came to the file, and the loop below would then check less without notice.
            EXPECT_EQ(reads.size(), 6u) << row.name;
        }
        for (size_t i = 0; i < reads.size(); ++i) {
            const FileRead& read = reads[i];
            EXPECT_EQ(read.tooLarge, row.tooLarge) << row.name << " read " << i;
            EXPECT_EQ(read.status, row.tooLarge ? FileRead::Status::unreadable : FileRead::Status::ok)
                << row.name << " read " << i;
            // A read that is refused for its size hands out no partial contents.
            if (row.tooLarge) {
                EXPECT_EQ(read.contents, "") << row.name << " read " << i;
            }
        }
    }
    EXPECT_EQ(fm().readBytes(dir / "sixteen.md", 16).contents, "0123456789abcdef");

    // A pipe named to be read once: the writer's bytes past the bound are not taken in.
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = ::open((dir / "fifo").c_str(), O_WRONLY | O_CLOEXEC);
        // 64 blocks of 4096 bytes make 262144, far more than the bound of 10000. The writer is a
        // process of its own because opening a pipe for writing waits for a reader.
        const std::string block(4096, 'x');
        for (int i = 0; i < 64 && fd >= 0; ++i) {
            if (::write(fd, block.data(), block.size()) < 0) break;
        }
        ::_exit(0);
    }
    const FileRead piped = fm().readUTF8OrPipe(dir / "fifo", 10000);
    // The status is collected but not checked: once the reader closes the pipe, the writer may be
    // ended by SIGPIPE, which is fine here.
    int status = 0;
    ::waitpid(writer, &status, 0);
    EXPECT_TRUE(piped.tooLarge);
    EXPECT_EQ(piped.status, FileRead::Status::unreadable);
}

TEST(FileSystemTest, ReadOfAFileWithoutPermissionIsUnreadable) {
    const std::string skipped = runWherePermissionsBind([](const TempDir& dir) {
        writeFile(dir / "secret.md", "x");
        ASSERT_EQ(::chmod((dir / "secret.md").c_str(), 0), 0);
        EXPECT_EQ(fm().readBytes(dir / "secret.md", kAny).status, FileRead::Status::unreadable);
        EXPECT_EQ(fm().readUTF8(dir / "secret.md", kAny).status, FileRead::Status::unreadable);
    });
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

TEST(FileSystemTest, ReadUTF8IsStrict) {
    TempDir dir;
    struct Row {
        std::string label;
        std::string bytes;
        bool valid;
    };
    // The refused rows each break one rule. C0 AF spells '/' in two bytes where one is enough, ED
    // A0 80 would be U+D800, F4 90 80 80 would be U+110000, and E2 82 lacks its third byte.
    const std::vector<Row> rows = {
        {"ascii", "plain", true},
        {"multibyte", "caf\xC3\xA9 \xF0\x9F\x91\x8B", true},
        {"byte-order mark kept", "\xEF\xBB\xBF---", true},
        {"lone continuation", "a\x80z", false},
        {"overlong slash", "\xC0\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"truncated at end", "ok\xE2\x82", false},
        {"latin-1", "caf\xE9", false},
    };
    for (const auto& row : rows) {
        writeFile(dir / "f", row.bytes);
        auto text = fm().readUTF8(dir / "f", kAny);
        EXPECT_EQ(text.status, row.valid ? FileRead::Status::ok : FileRead::Status::invalidUTF8) << row.label;
        // Invalid text comes back empty, not cut at the bad byte, so a caller that skips the
        // status gets no half of a file.
        EXPECT_EQ(text.contents, row.valid ? row.bytes : "") << row.label;
        // The byte read takes whatever is there.
        auto bytes = fm().readBytes(dir / "f", kAny);
        EXPECT_TRUE(bytes.ok()) << row.label;
        EXPECT_EQ(bytes.contents, row.bytes) << row.label;
    }
}

// ---- Atomic writes ----------------------------------------------------------

TEST(FileSystemTest, WriteAtomicallyCreatesAndReplacesWholeFiles) {
    TempDir dir;
    // A few megabytes with an odd remainder, so the size is no multiple of a block or buffer size.
    std::string big(3 * 1024 * 1024 + 17, '\0');
    // The values repeat every 251 bytes, a prime number. A block that was lost, doubled or moved
    // by a power of two would therefore not match.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) % 251);

    fm().writeAtomically(dir / "a.bin", big);
    EXPECT_EQ(fm().readBytes(dir / "a.bin", kAny).contents, big);
    EXPECT_EQ(modeOf(dir / "a.bin"), 0644 & ~processUmask());

    // A shorter text over a longer one: the old tail must be gone.
    fm().writeAtomically(dir / "a.bin", "short");
    EXPECT_EQ(readFile(dir / "a.bin"), "short");
    fm().writeAtomically(dir / "a.bin", "");
    EXPECT_EQ(readFile(dir / "a.bin"), "");
    // Three writes leave one name, so no temporary stayed behind.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.bin"}));

    // A relative destination is taken in the current folder.
    std::string previous = std::filesystem::current_path().string();
    // The current folder belongs to the whole process, so it is put back right after the write.
    std::filesystem::current_path(dir.path());
    fm().writeAtomically("rel.md", "r");
    std::filesystem::current_path(previous);
    EXPECT_EQ(readFile(dir / "rel.md"), "r");
}

TEST(FileSystemTest, WriteAtomicallyKeepsTheModeOfAnExistingFile) {
    TempDir dir;
    writeFile(dir / "private.json", "{}");
    // 0600 differs from the 0644 a new file would get under a common umask, so the check shows
    // that the mode is taken from the old file.
    ASSERT_EQ(::chmod((dir / "private.json").c_str(), 0600), 0);
    fm().writeAtomically(dir / "private.json", "{\"a\":1}");
    EXPECT_EQ(modeOf(dir / "private.json"), 0600);
    EXPECT_EQ(readFile(dir / "private.json"), "{\"a\":1}");
}

TEST(FileSystemTest, WriteAtomicallyReplacesALinkInsteadOfWritingThroughIt) {
    TempDir dir;
    writeFile(dir / "elsewhere/target.md", "original");
    std::filesystem::create_directory(dir / "notes");
    makeLink(dir / "elsewhere/target.md", dir / "notes/note.md");
    makeLink(dir / "nowhere.md", dir / "notes/dangling.md");

    fm().writeAtomically(dir / "notes/note.md", "new text");
    EXPECT_EQ(readFile(dir / "elsewhere/target.md"), "original");
    EXPECT_FALSE(fm().isSymlink(dir / "notes/note.md"));
    EXPECT_TRUE(fm().isRegularFile(dir / "notes/note.md"));
    EXPECT_EQ(readFile(dir / "notes/note.md"), "new text");

    fm().writeAtomically(dir / "notes/dangling.md", "d");
    EXPECT_FALSE(fm().isSymlink(dir / "notes/dangling.md"));
    // Writing through the dangling link would have created its target.
    EXPECT_FALSE(fm().exists(dir / "nowhere.md"));

    // The temporary lived beside the link, not beside its target.
    EXPECT_EQ(namesIn(dir / "elsewhere"), (std::vector<std::string>{"target.md"}));
    EXPECT_EQ(namesIn(dir / "notes"), (std::vector<std::string>{"dangling.md", "note.md"}));
}

TEST(FileSystemTest, FailedAtomicWriteLeavesNoTemporaryAndTheDestinationUntouched) {
    TempDir dir;
    // The destination is a folder: the temporary is written in full and the
    // rename fails, so it must be cleaned up.
    writeFile(dir / "taken/inner.md", "inner");
    try {
        fm().writeAtomically(dir / "taken", "data");
        ADD_FAILURE() << "writing over a folder succeeded";
    } catch (const FileError& error) {
        // The error names the destination the caller gave, not the temporary, whose name means
        // nothing to the caller.
        EXPECT_EQ(error.path, dir / "taken");
        EXPECT_NE(error.code, 0);
    }
    EXPECT_EQ(readFile(dir / "taken/inner.md"), "inner");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"taken"}));

    // The destination's folder is missing: nothing is created anywhere.
    EXPECT_THROW(fm().writeAtomically(dir / "absent/x.md", "data"), FileError);
    EXPECT_FALSE(fm().exists(dir / "absent"));
    // An empty path is an error, and the check below shows that it leaves nothing in the folder.
    EXPECT_THROW(fm().writeAtomically("", "data"), FileError);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"taken"}));
}

TEST(FileSystemTest, AShortWriteLeavesTheOldContentsAndNoTemporary) {
    TempDir dir;
    writeFile(dir / "notes.md", "old contents");
    // A file-size limit makes the write itself fail partway, as a full disk would.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write goes over the limit. Ignored, it lets the
    // write fail with EFBIG, which the code under test can handle.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // Lowers the soft limit only, so it can be raised again afterwards. The 65536 bytes written
    // below go well past 4096.
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);

    int code = 0;
    // Starts as true, so it has to be cleared by a false result or a FileError before the check
    // passes.
    bool noReplaceWrote = true;
    try {
        fm().writeAtomically(dir / "notes.md", std::string(64 * 1024, 'n'));
    } catch (const FileError& error) {
        code = error.code;
    }
    try {
        noReplaceWrote = fm().writeAtomicallyNoReplace(dir / "fresh.md", std::string(64 * 1024, 'n'));
    } catch (const FileError&) {
        noReplaceWrote = false;
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    // The checks wait until the limit is lifted, since it would also apply to test output that
    // goes to a file.
    EXPECT_EQ(code, EFBIG);
    EXPECT_FALSE(noReplaceWrote);
    EXPECT_EQ(readFile(dir / "notes.md"), "old contents");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"notes.md"}));
}

TEST(FileSystemTest, FailedWriteIntoAReadOnlyFolder) {
    const std::string skipped = runWherePermissionsBind([](const TempDir& dir) {
        writeFile(dir / "ro/a.md", "old");
        // The folder can be listed and entered but not changed. The file in it would accept a
        // write, but an atomic write needs a new name in the folder and so has to fail.
        ASSERT_EQ(::chmod((dir / "ro").c_str(), 0500), 0);
        EXPECT_THROW(fm().writeAtomically(dir / "ro/a.md", "new"), FileError);
        EXPECT_THROW((void)fm().writeAtomicallyNoReplace(dir / "ro/b.md", "new"), FileError);
        ::chmod((dir / "ro").c_str(), 0700);
        EXPECT_EQ(readFile(dir / "ro/a.md"), "old");
        EXPECT_EQ(namesIn(dir / "ro"), (std::vector<std::string>{"a.md"}));
    });
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

TEST(FileSystemTest, WriteWithLongNameStillFindsRoomForTheTemporary) {
    TempDir dir;
    // With ".md" the name has 253 bytes, and common Linux file systems allow 255. A temporary
    // named by adding more than two bytes to the full name could not be created. The second name
    // uses all 255.
    std::string name(250, 'n');
    name += ".md";
    fm().writeAtomically(dir / name, "x");
    EXPECT_EQ(readFile(dir / name), "x");
    EXPECT_TRUE(fm().writeAtomicallyNoReplace(dir / (std::string(255, 'm')), "y"));
    EXPECT_EQ(namesIn(dir.path()).size(), 2u);
}

TEST(FileSystemTest, NoReplaceWriteRefusesAnyExistingItem) {
    TempDir dir;
    EXPECT_TRUE(fm().writeAtomicallyNoReplace(dir / "new.md", "first"));
    EXPECT_EQ(readFile(dir / "new.md"), "first");
    EXPECT_EQ(modeOf(dir / "new.md"), 0644 & ~processUmask());

    // A taken name is an ordinary answer, false, and not an exception; the first contents stay.
    EXPECT_FALSE(fm().writeAtomicallyNoReplace(dir / "new.md", "second"));
    EXPECT_EQ(readFile(dir / "new.md"), "first");

    makeLink(dir / "nowhere", dir / "dangling.md");
    // exists() is false for a dangling link, so looking with it first would not be enough: the
    // name itself counts as taken.
    EXPECT_FALSE(fm().writeAtomicallyNoReplace(dir / "dangling.md", "x"));
    EXPECT_TRUE(fm().isSymlink(dir / "dangling.md"));
    EXPECT_FALSE(fm().exists(dir / "nowhere"));

    std::filesystem::create_directory(dir / "folder.md");
    EXPECT_FALSE(fm().writeAtomicallyNoReplace(dir / "folder.md", "x"));

    // A missing folder throws, so false is kept for a name already in use.
    EXPECT_THROW((void)fm().writeAtomicallyNoReplace(dir / "absent/x.md", "x"), FileError);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"dangling.md", "folder.md", "new.md"}));
}

// A writer stopped (SIGSTOP, a debugger, a frozen session) between filling
// its temporary and renaming it is alive however old its last write is: the
// sweep of abandoned temporaries by another process's first write there must
// leave it, and the stopped write lands when it goes on.
TEST(FileSystemTest, AStoppedWritersTemporaryOutlivesAnySweep) {
    TempDir dir;
    const std::string destination = dir / "Sync.md";
    writeFile(destination, "before");
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // Set after the fork, so the hook exists in the child alone and the parent's own write
        // below is not stopped.
        ostrel::platform::setBeforeRenameHookForTesting([](const std::string&) { ::raise(SIGSTOP); });
        try {
            fm().writeAtomically(destination, "the writer's");
        } catch (...) {
            // _Exit ends the child on the spot, so it never goes on into the parent's part of the
            // test or destroys its copy of the temporary folder.
            std::_Exit(1);
        }
        std::_Exit(0);
    }
    int status = 0;
    // WUNTRACED makes waitpid return for a stopped child too. Without it this would wait for an
    // exit that cannot come before the SIGCONT below.
    ASSERT_EQ(::waitpid(writer, &status, WUNTRACED), writer);
    ASSERT_TRUE(WIFSTOPPED(status));
    std::string temporary;
    // The temporary is recognised by its form: a dot, the destination's name, another dot and a
    // suffix.
    for (const std::string& name : namesIn(dir.path()))
        if (name.starts_with(".Sync.md.")) temporary = dir / name;
    ASSERT_FALSE(temporary.empty());
    // Stopped for an hour, as far as the temporary's age tells.
    const timespec anHourAgo{::time(nullptr) - 3600, 0};
    const timespec times[2] = {anHourAgo, anHourAgo};
    ASSERT_EQ(::utimensat(AT_FDCWD, temporary.c_str(), times, 0), 0);

    // A write to another name in the same folder is what could sweep the temporary away.
    fm().writeAtomically(dir / "Other.md", "other");
    EXPECT_TRUE(std::filesystem::exists(temporary));

    ASSERT_EQ(::kill(writer, SIGCONT), 0);
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the stopped writer's rename failed";
    EXPECT_EQ(readFile(destination), "the writer's");
    // The rename turned the temporary into the destination, so its old name is gone.
    EXPECT_FALSE(std::filesystem::exists(temporary));
}

TEST(FileSystem, WriteWithPermissionsSetsExactlyThoseWhateverTheUmask) {
    TempDir dir;
    // With a umask of 0 nothing is masked off, so a file created with a wider mode would show it
    // here.
    mode_t old = ::umask(0);
    fm().writeAtomicallyWithPermissions(dir / "private.js", "1 + 1", 0600);
    ::umask(old);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "private.js").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile(dir / "private.js"), "1 + 1");
    // Unlike the no-replace write, this one replaces a file that is already there.
    fm().writeAtomicallyWithPermissions(dir / "private.js", "2", 0600);
    EXPECT_EQ(readFile(dir / "private.js"), "2");
    EXPECT_THROW(fm().writeAtomicallyWithPermissions(dir / "absent/x.js", "x", 0600), FileError);
}

} // namespace
