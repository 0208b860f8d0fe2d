// The streaming walk lists what FileManager::walk lists, in the same order,
// and reads each plain file through its folder exactly as readUTF8NoFollow
// reads it by path: links refused, invalid UTF-8 and non-files reported.
#include "OstrelPlatform/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"

namespace ostrel::platform {
namespace {

// Compares a streaming folder walk with the listing walk on one temporary tree, then checks the
// order of names and the clean-up after an exception. The helper turns each callback into a stored
// record, so the two results can be matched index by index. Expected entries and file contents
// come from the file manager itself, and a few statuses are also pinned by name, so that both
// sides being wrong in the same way would still show.
struct Visited {
    WalkEntry entry;
    FileRead::Status status;
    std::string contents;
};

// Copies the entry and the read result out during the callback, so nothing from the visit object
// is used once the walk has moved on. Folders get a default FileRead, which the comparison later
// skips.
std::vector<Visited> visitAll(const std::string& root) {
    std::vector<Visited> out;
    walkEach(root, [&](const WalkVisit& at) {
        FileRead read =
            at.entry.isDirectory ? FileRead{} : at.readUTF8NoFollow(ostrel::platform::readBound::transcript);
        out.push_back({at.entry, read.status, read.contents});
    });
    return out;
}

TEST(WalkEach, ListsWhatWalkListsAndReadsAsTheManagerDoes) {
    testing::TempDir dir;
    testing::writeFile(dir / "b.md", "second");
    testing::writeFile(dir / "a.md", "first");
    testing::writeFile(dir / "sub/z.md", "deep");
    testing::writeFile(dir / "sub/deeper/y.md", std::string(70000, 'x')); // more than one read's worth
    // Whether dot names are listed is not pinned here; the test only asks that both walks agree on
    // them.
    testing::writeFile(dir / ".hidden/x.md", "hidden");
    testing::writeFile(dir / ".dot.md", "hidden");
    testing::writeFile(dir / "bad.md", "\xFF\xFE");
    testing::writeFile(dir / "empty.md", "");
    // The link points at a readable file, so its later unreadable status must come from being a
    // link and not from its target.
    ASSERT_EQ(::symlink((dir / "a.md").c_str(), (dir / "link.md").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "sub").c_str(), (dir / "linkdir").c_str()), 0);
    ASSERT_EQ(::mkfifo((dir / "pipe.md").c_str(), 0600), 0);

    const std::vector<WalkEntry> listed = files().walk(dir.path());
    const std::vector<Visited> visited = visitAll(dir.path());
    // Must be an assertion that stops the test: the loop indexes visited by positions in listed.
    ASSERT_EQ(visited.size(), listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(listed[i].path);
        EXPECT_EQ(visited[i].entry, listed[i]);
        if (listed[i].isDirectory) continue;
        FileRead byPath = files().readUTF8NoFollow(listed[i].path, ostrel::platform::readBound::transcript);
        EXPECT_EQ(visited[i].status, byPath.status);
        EXPECT_EQ(visited[i].contents, byPath.contents);
    }
    auto statusOf = [&](const std::string& name) {
        for (const Visited& v : visited) {
            if (v.entry.path == dir / name) return v.status;
        }
        // Throwing for an unknown name keeps a file the walk skipped from passing as some default
        // status.
        throw std::runtime_error("not visited: " + name);
    };
    EXPECT_EQ(statusOf("a.md"), FileRead::Status::ok);
    EXPECT_EQ(statusOf("sub/deeper/y.md"), FileRead::Status::ok);
    EXPECT_EQ(statusOf("empty.md"), FileRead::Status::ok);
    EXPECT_EQ(statusOf("bad.md"), FileRead::Status::invalidUTF8);
    EXPECT_EQ(statusOf("link.md"), FileRead::Status::unreadable);
    EXPECT_EQ(statusOf("pipe.md"), FileRead::Status::unreadable);
}

TEST(WalkEach, NamesFromTheLastToTheFirstKeepEachFolderBeforeWhatItHolds) {
    testing::TempDir dir;
    testing::writeFile(dir / "a.md", "");
    testing::writeFile(dir / "b.md", "");
    testing::writeFile(dir / "sub/y.md", "");
    testing::writeFile(dir / "sub/z.md", "");
    std::filesystem::create_directory(dir / "c");
    auto names = [&](WalkOrder order) {
        std::vector<std::string> out;
        // Cuts the root and the slash after it, so "/tmp/x/sub/y.md" under "/tmp/x" becomes
        // "sub/y.md".
        walkEach(
            dir.path(), [&](const WalkVisit& at) { out.push_back(at.entry.path.substr(dir.path().size() + 1)); },
            order);
        return out;
    };
    EXPECT_EQ(names(WalkOrder::byName), (std::vector<std::string>{"a.md", "b.md", "c", "sub", "sub/y.md", "sub/z.md"}));
    // Not simply the ascending list reversed: that would put "sub/z.md" before "sub". Names run
    // backwards within each folder, but a folder still precedes its contents.
    EXPECT_EQ(names(WalkOrder::byNameDescending),
              (std::vector<std::string>{"sub", "sub/z.md", "sub/y.md", "c", "b.md", "a.md"}));
}

TEST(WalkEach, MissingRootAndAThrowingVisitor) {
    testing::TempDir dir;
    size_t calls = 0;
    walkEach(dir / "missing", [&](const WalkVisit&) { ++calls; });
    EXPECT_EQ(calls, 0u);

    testing::writeFile(dir / "a/one.md", "1");
    testing::writeFile(dir / "a/two.md", "2");
    // The walk's folders are closed on the way out of an exception.
    auto openDescriptors = [] {
        size_t n = 0;
        // The iterator's own descriptor may be counted too, but equally in both measurements, so
        // it cancels out in the comparison.
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) n += entry.exists() ? 1 : 0;
        return n;
    };
    const size_t before = openDescriptors();
    EXPECT_THROW(walkEach(dir.path(),
                          [](const WalkVisit& at) {
                              // Throws only at a file, and both files lie in "a", so the walk is
                              // already below the root when it unwinds.
                              if (!at.entry.isDirectory) throw std::runtime_error("stop");
                          }),
                 std::runtime_error);
    EXPECT_EQ(openDescriptors(), before);
}

} // namespace
} // namespace ostrel::platform
