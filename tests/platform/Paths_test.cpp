// Tests of the path helpers: component and extension tables, lexical
// standardisation, containment, link resolution with a missing tail, and the
// home folder with both tilde expansions.
#include "OstrelPlatform/Paths.h"

#include <climits>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

namespace path = ostrel::platform::path;

// One table row. The loops print the input on failure, so a row that breaks names itself.
struct Case {
    std::string input;
    std::string expected;
};

// Trailing slashes are skipped before the last component is taken, so "a//b//" gives "b". The root
// has no component to give and answers with itself, and "//" collapses to "/".
TEST(PathsTest, LastComponent) {
    const std::vector<Case> cases = {
        {"/a/b.md", "b.md"}, {"/a/b/", "b"}, {"/", "/"}, {"", ""}, {"a", "a"}, {"//", "/"}, {"a//b//", "b"},
    };
    for (const auto& c : cases) EXPECT_EQ(path::lastComponent(c.input), c.expected) << c.input;
}

// A dot counts only inside the last component, and only with text on both sides: ".md" and "a."
// have no extension, and the dot in "/x.y/z" belongs to a folder. Letter case is kept, so callers
// that compare extensions must fold it themselves.
TEST(PathsTest, Extension) {
    const std::vector<Case> cases = {
        {"a.MD", "MD"},     {".md", ""},    {"a.", ""},         {"/x.y/z", ""},
        {"a", ""},          {"a.b.c", "c"}, {"/x/a.md/", "md"}, {"dir.d/.profile", ""},
        {"/x/.a.md", "md"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(path::extension(c.input), c.expected) << c.input;
}

// Only the last extension goes, so "a.b.md" keeps ".b". A name without an extension, by the same
// rule as extension(), comes back unchanged, while "a.md/" also loses its slash.
TEST(PathsTest, DeletingAndAppendingExtension) {
    const std::vector<Case> deleting = {
        {"/x/a.b.md", "/x/a.b"}, {".md", ".md"}, {"a", "a"}, {"/x.y/z", "/x.y/z"}, {"a.md/", "a"},
    };
    for (const auto& c : deleting) EXPECT_EQ(path::deletingExtension(c.input), c.expected) << c.input;

    EXPECT_EQ(path::appendingExtension("/x/a", "md"), "/x/a.md");
    EXPECT_EQ(path::appendingExtension("/x/a/", "md"), "/x/a.md");
    EXPECT_EQ(path::appendingExtension("/x/a.b", "txt"), "/x/a.b.txt");
    // An empty extension adds nothing, not even the dot.
    EXPECT_EQ(path::appendingExtension("a", ""), "a");
}

// An absolute path stops at "/", while a relative one runs out to the empty string: "/x" gives "/"
// but "a" gives "". The whole run of slashes before the removed component goes with it, so "a//b"
// gives "a".
TEST(PathsTest, DeletingLastComponent) {
    const std::vector<Case> cases = {
        {"/x/a/b", "/x/a"}, {"/x", "/"}, {"a", ""}, {"/", "/"}, {"a/b/", "a"}, {"a//b", "a"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(path::deletingLastComponent(c.input), c.expected) << c.input;
}

TEST(PathsTest, JoinComponentsAndAbsoluteness) {
    EXPECT_EQ(path::join("/x", "a"), "/x/a");
    EXPECT_EQ(path::join("/x/", "a"), "/x/a");
    EXPECT_EQ(path::join("/", "a"), "/a");
    EXPECT_EQ(path::join("", "a"), "a");
    // A second part with a leading slash is still appended, unlike std::filesystem's operator/,
    // where an absolute right side replaces the left.
    EXPECT_EQ(path::join("/x", "/a"), "/x/a");
    EXPECT_EQ(path::join("/x", ""), "/x");

    EXPECT_EQ(path::components("/a//b/"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(path::components("/").empty());
    EXPECT_TRUE(path::components("").empty());

    EXPECT_TRUE(path::isAbsolute("/a"));
    EXPECT_FALSE(path::isAbsolute("a/b"));
    EXPECT_FALSE(path::isAbsolute(""));
    // A tilde path counts as relative until it has been expanded, so expansion has to come before
    // this check.
    EXPECT_FALSE(path::isAbsolute("~/a"));
}

// The work is on the text alone, so none of these paths has to exist. In "a/../../b" the first
// ".." cancels "a" and the second has nothing left to cancel, so it stays: "../b". Under the root
// such a step is dropped instead. "a/.." becomes "." rather than an empty string, which is kept
// for empty input.
TEST(PathsTest, Standardized) {
    const std::vector<Case> cases = {
        {"/a/./b/../c/", "/a/c"},
        {"//a///b", "/a/b"},
        {"/..", "/"},
        {"/../a", "/a"},
        {"/a/b/..", "/a"},
        {"a/../../b", "../b"},
        {"../../a", "../../a"},
        {"./a", "a"},
        {"a/..", "."},
        {"a/./", "a"},
        {"/", "/"},
        {"", ""},
        {"~/x/../y", "~/y"}, // no tilde expansion
    };
    for (const auto& c : cases) EXPECT_EQ(path::standardized(c.input), c.expected) << c.input;
}

TEST(PathsTest, IsInsideComparesWholeComponents) {
    struct InsideCase {
        std::string candidate;
        std::string root;
        bool inside;
    };
    // The root itself counts as inside. "/a/Ostrel2" shares the text of "/a/Ostrel" but not its
    // last component, so a plain prefix comparison would get it wrong. Both sides are judged after
    // their dot steps are taken: "/a/Ostrel/../secret" is "/a/secret", hence outside. An absolute
    // path and a relative one never contain each other, and "../../a" climbs above "..", so it is
    // outside too.
    const std::vector<InsideCase> cases = {
        {"/a/Ostrel", "/a/Ostrel", true},
        {"/a/Ostrel/x.md", "/a/Ostrel", true},
        {"/a/Ostrel/", "/a/Ostrel", true},
        {"/a/Ostrel/x.md", "/a/Ostrel/", true},
        {"/a/Ostrel2", "/a/Ostrel", false},
        {"/a/Ostrel2/x.md", "/a/Ostrel", false},
        {"/a", "/a/Ostrel", false},
        {"/anything/at/all", "/", true},
        {"/", "/", true},
        {"/a/Ostrel/../secret", "/a/Ostrel", false},
        {"/a/Ostrel/x/../y.md", "/a/Ostrel", true},
        {"a/b", "/a", false},
        {"/a/b", "a", false},
        {"rel/x", "rel", true},
        {"x", ".", true},
        {"../x", ".", false},
        {"../a/b", "../a", true},
        {"../../a", "..", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path::isInside(c.candidate, c.root), c.inside) << c.candidate << " in " << c.root;
    }
}

TEST(PathsTest, AbsoluteUsesTheCurrentFolder) {
    // With a null buffer getcwd allocates the result itself, as glibc and macOS do, so the string
    // has to be freed here.
    char* cwd = ::getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    std::string here = cwd;
    std::free(cwd);
    EXPECT_EQ(path::absolute("x/y"), path::join(here, "x/y"));
    // An absolute input comes back untouched, its ".." included; standardising is a separate step.
    EXPECT_EQ(path::absolute("/x/../y"), "/x/../y");
}

// Lays out nested/real/file.txt and a link to nested/real one level higher. The two parents
// differ, so a ".." taken on the text would end in the root, while one taken through the link ends
// in root/nested.
class PathsSymlinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The temporary folder may itself lie behind a link, as /tmp does on macOS. Inputs are
        // therefore built from dir and resolved results from root; mixing them up would fail only
        // on such systems.
        char* resolved = ::realpath(dir.path().c_str(), nullptr);
        ASSERT_NE(resolved, nullptr);
        root = resolved;
        std::free(resolved);
        ostrel::testing::writeFile(root + "/nested/real/file.txt", "x");
        ASSERT_EQ(::symlink((root + "/nested/real").c_str(), (root + "/link").c_str()), 0);
    }
    ostrel::testing::TempDir dir;
    std::string root; // the temporary folder with its own links resolved
};

TEST_F(PathsSymlinkTest, ResolvesTheExistingPartAndKeepsTheMissingTail) {
    const std::string real = root + "/nested/real";
    // In "link/missing/../file.txt" the ".." cancels "missing", and the file is then found in the
    // link's target. Where nothing exists, as in the "/no-such-ostrel-folder" row, the tail is
    // still tidied as text.
    const std::vector<Case> cases = {
        {dir / "link/file.txt", real + "/file.txt"},
        {dir / "link", real},
        {dir / "link/", real},
        {dir / "link/missing/deeper", real + "/missing/deeper"},
        {dir / "link/./missing//x/", real + "/missing/x"},
        {dir / "link/missing/../file.txt", real + "/file.txt"},
        // ".." right after a link climbs from the link's target, as the kernel does.
        {dir / "link/..", root + "/nested"},
        // A ".." in the missing tail can lead back into a link, which is then resolved.
        {dir / "missing/../link/file.txt", real + "/file.txt"},
        {"/no-such-ostrel-folder/a/../b", "/no-such-ostrel-folder/b"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(path::resolvingSymlinks(c.input), c.expected) << c.input;
}

TEST_F(PathsSymlinkTest, ParentStepsAreTakenAsTheKernelTakesThem) {
    ostrel::testing::writeFile(root + "/Archive/a.txt", "x");
    // Rows without a resolved ".." keep the spelling of dir; the others come out under root,
    // because everything before the ".." was resolved. "link/../../Archive/./" goes to
    // nested/real, up to nested, up to the root, then into Archive. "gone/../Archive" stays as
    // written although Archive exists, since the kernel would fail on "gone".
    const std::vector<Case> cases = {
        // No "..": only tidied, a link in it stays as named.
        {dir / "link", dir / "link"},
        {dir / "link/./x//", dir / "link/x"},
        // ".." after a link climbs out of the link's target.
        {dir / "link/../Archive", root + "/nested/Archive"},
        {dir / "link/../../Archive/./", root + "/Archive"},
        {dir / "nested/real/../../Archive", root + "/Archive"},
        // A part that does not resolve is left to the kernel, as written.
        {dir / "gone/../Archive", dir / "gone/../Archive"},
    };
    for (const auto& c : cases) EXPECT_EQ(path::resolvingParentSteps(c.input), c.expected) << c.input;
}

// A path comes from outside at any length (an agent's request, a setting):
// past what the kernel looks up (PATH_MAX) it is tail, so one of 4 KB, 1 MB
// or 8 MB costs the same few lookups of a bounded size, and the rest is
// appended once. Counted through the resolvers' seam, not timed.
TEST_F(PathsSymlinkTest, AnyLengthOfPathIsResolvedAtOnce) {
    const std::string real = root + "/nested/real";
    const std::vector<std::function<std::string(const std::string&)>> resolvers = {
        [](const std::string& p) { return path::resolvingSymlinks(p); },
        [](const std::string& p) { return path::resolvingParentSteps(p); },
    };
    std::vector<path::KernelLookups> costs;
    // The smallest tail is already 4096 bytes, which is PATH_MAX on Linux, so with the folder in
    // front every input is over that limit there.
    for (const size_t length : {size_t{4} << 10, size_t{1} << 20, size_t{8} << 20}) {
        std::string tail;
        while (tail.size() < length) tail += "/x";
        const std::vector<Case> cases = {
            {dir / "link" + tail, real + tail},
            {dir / "link/.." + tail, root + "/nested" + tail},
            // The last ".." lies past what the kernel looks up: nothing is resolved.
            {dir / "link" + tail + "/..", dir / "link" + tail + "/.."},
        };
        // Maps each row to its resolver: the first goes to resolvingSymlinks, the two with a ".."
        // to resolvingParentSteps.
        const size_t resolverOf[] = {0, 1, 1};
        path::KernelLookups cost;
        for (size_t i = 0; i < cases.size(); ++i) {
            // The counters run on across calls, so each call's cost is the difference between two
            // readings.
            const path::KernelLookups before = path::kernelLookups();
            const std::string got = resolvers[resolverOf[i]](cases[i].input);
            const path::KernelLookups after = path::kernelLookups();
            // Compared as a bool, because EXPECT_EQ would print strings of several megabytes on
            // failure.
            EXPECT_TRUE(got == cases[i].expected) << "case " << i << " at " << length;
            cost.count += after.count - before.count;
            cost.bytes += after.bytes - before.bytes;
        }
        // The bound covers the three calls of one length together, not each call.
        EXPECT_LE(cost.count, 40u) << length;
        EXPECT_LE(cost.bytes, cost.count * PATH_MAX) << length;
        // Index 0 is the 4 KB run, which is held only to the bounds above; the two longer runs are
        // also compared with each other.
        costs.push_back(cost);
    }
    // Eight times the length, the same lookups.
    EXPECT_EQ(costs[1], costs[2]);
}

// Sets HOME for one test and restores the previous value afterwards.
class PathsHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied at once, since the pointer from getenv may not survive the setenv calls in the
        // tests.
        if (const char* home = std::getenv("HOME")) saved = home;
    }
    // Runs after a skipped or failed test as well. HOME belongs to the whole process, so a
    // leftover value would reach later tests.
    void TearDown() override {
        if (saved) {
            ::setenv("HOME", saved->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }
    // Copies the folder out straight away: getpwuid and getpwnam may return static storage that
    // the next lookup overwrites. A missing entry or folder gives nullopt, on which the tests
    // skip.
    static std::optional<std::string> passwordHome(const passwd* entry) {
        if (entry == nullptr || entry->pw_dir == nullptr) return std::nullopt;
        return std::string(entry->pw_dir);
    }
    // Empty means HOME was unset, which is not the same as set to "".
    std::optional<std::string> saved;
};

TEST_F(PathsHomeTest, TildeExpandsAgainstHome) {
    ::setenv("HOME", "/home/tester", 1);
    EXPECT_EQ(path::homeDirectory(), "/home/tester");
    // Only a leading "~" that stands alone or before a slash is expanded; what follows is kept as
    // is, so "~/" ends in a slash.
    const std::vector<Case> cases = {
        {"~", "/home/tester"},
        {"~/", "/home/tester/"},
        {"~/notes/a.md", "/home/tester/notes/a.md"},
        {"~root/x", "~root/x"}, // only the full form knows other users
        {"~x", "~x"},
        {"a/~/b", "a/~/b"},
        {"/~/b", "/~/b"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(path::expandingTilde(c.input), c.expected) << c.input;

    ::setenv("HOME", "/home/tester/", 1);
    // A trailing slash on the home folder must not double at the seam. For the home "/" the slash
    // is all there is, so "~" still gives "/" and not an empty string.
    EXPECT_EQ(path::expandingTilde("~/n"), "/home/tester/n");
    ::setenv("HOME", "/", 1);
    EXPECT_EQ(path::expandingTilde("~/n"), "/n");
    EXPECT_EQ(path::expandingTilde("~"), "/");

    // A given home folder wins over $HOME.
    EXPECT_EQ(path::expandingTilde("~/n", "/Users/given"), "/Users/given/n");
    EXPECT_EQ(path::expandingTilde("~", "/Users/given/"), "/Users/given");
    EXPECT_EQ(path::expandingTilde("~x/n", "/Users/given"), "~x/n");
}

TEST_F(PathsHomeTest, EmptyOrUnsetHomeFallsBackToThePasswordDatabase) {
    // getuid names the real user, so the fallback is checked against that user's entry.
    auto expected = passwordHome(::getpwuid(::getuid()));
    if (!expected) GTEST_SKIP() << "no password entry for this user";
    ::setenv("HOME", "", 1);
    EXPECT_EQ(path::homeDirectory(), *expected);
    EXPECT_EQ(path::expandingTilde("~/x"), path::join(*expected, "x"));
    ::unsetenv("HOME");
    EXPECT_EQ(path::homeDirectory(), *expected);
}

TEST_F(PathsHomeTest, FullFormExpandsOtherUsers) {
    ::setenv("HOME", "/home/tester", 1);
    EXPECT_EQ(path::expandingTildeFull("~/x"), "/home/tester/x");
    EXPECT_EQ(path::expandingTildeFull("~"), "/home/tester");
    // An unknown user leaves the path as written instead of failing.
    EXPECT_EQ(path::expandingTildeFull("~no-such-ostrel-user/x"), "~no-such-ostrel-user/x");
    EXPECT_EQ(path::expandingTildeFull("~no-such-ostrel-user"), "~no-such-ostrel-user");
    EXPECT_EQ(path::expandingTildeFull("a/~root"), "a/~root");

    auto rootHome = passwordHome(::getpwnam("root"));
    // The checks above have already run; the skip drops only the two that need root's entry.
    if (!rootHome) GTEST_SKIP() << "no root entry in the password database";
    EXPECT_EQ(path::expandingTildeFull("~root"), *rootHome);
    EXPECT_EQ(path::expandingTildeFull("~root/notes/a.md"), path::join(*rootHome, "notes/a.md"));
}

} // namespace
