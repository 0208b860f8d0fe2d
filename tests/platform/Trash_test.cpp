// Moving files to the Trash, into a private XDG data folder so
// the user's own Trash is never touched.
#include "OstrelPlatform/Trash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include <csignal>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/OpenFolder.h"
#include "ScopedEnv.h"
#include "TestSupport.h"
#include "TrashSandbox.h"

namespace ostrel::platform {
namespace {

const testing::TrashSandbox& sandbox = testing::trashSandbox();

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

// A home Trash the user moved and left a link to is the Trash the move
// goes to; one on another volume refuses the move and keeps the file, with
// no record left behind.
TEST(Trash, ALinkedHomeTrashIsFollowed) {
    REQUIRE_HOME_VOLUME();
    testing::TempDir dir;
    const std::string moved = dir / "moved-trash";
    std::filesystem::create_directories(moved);
    std::filesystem::create_directories(dir / "data");
    std::filesystem::create_directory_symlink(moved, dir / "data/Trash");
    const testing::ScopedEnv dataHome("XDG_DATA_HOME", dir / "data");
    testing::writeFile(dir / "twin.txt", "contents");
    EXPECT_NO_THROW(moveToTrash(dir / "twin.txt"));
    EXPECT_FALSE(std::filesystem::exists(dir / "twin.txt"));
    EXPECT_EQ(testing::readFile(moved + "/files/twin.txt"), "contents");
    EXPECT_TRUE(std::filesystem::exists(moved + "/info/twin.txt.trashinfo"));

    struct stat here {
    }, shm{};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev) return;
    std::string elsewhere = "/dev/shm/ostrel-test-XXXXXX";
    if (::mkdtemp(elsewhere.data()) == nullptr) return;
    {
        const testing::ScopedEnv otherVolume("XDG_DATA_HOME", elsewhere + "/data");
        testing::writeFile(dir / "kept.txt", "kept");
        EXPECT_THROW(moveToTrash(dir / "kept.txt"), FileError);
    }
    EXPECT_EQ(testing::readFile(dir / "kept.txt"), "kept");
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere + "/data/Trash/info"));
    std::filesystem::remove_all(elsewhere);
}

// A stop signal that arrives once the record is written and before the item
// is moved (Ctrl-C in tidy-txt --trash) ends the process only when the move
// is whole: the item is in the Trash under its record, and no record is left
// without an item. The run still ends by that signal, never as a success.
TEST(Trash, AStopSignalBetweenTheRecordAndTheMoveLeavesNoStrayRecord) {
    REQUIRE_HOME_VOLUME();
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        testing::TempDir dir;
        const testing::ScopedEnv dataHome("XDG_DATA_HOME", dir / "data");
        testing::writeFile(dir / "twin.txt", "contents");
        const pid_t mover = ::fork();
        ASSERT_GE(mover, 0);
        if (mover == 0) {
            setBeforeRenameHookForTesting([signal](const std::string&) { ::raise(signal); });
            try {
                moveToTrash(dir / "twin.txt");
            } catch (...) {
                std::_Exit(2);
            }
            std::_Exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(mover, &status, 0), mover);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_FALSE(std::filesystem::exists(dir / "twin.txt"));
        EXPECT_EQ(testing::readFile(dir / "data/Trash/files/twin.txt"), "contents");
        for (const auto& entry : std::filesystem::directory_iterator(dir / "data/Trash/info")) {
            const std::string record = entry.path().filename().string();
            EXPECT_TRUE(std::filesystem::exists(dir / ("data/Trash/files/" + record.substr(0, record.size() - 10))))
                << "a record without its item: " << record;
        }
    }
}

// A session bus that takes every connection and never answers (a stopped
// daemon, a stale address): the move is the file system's alone and must not
// wait for it. Should it wait, the watchdog ends the test program rather
// than let it hang.
TEST(Trash, ABusThatNeverAnswersDoesNotHoldTheMove) {
    REQUIRE_HOME_VOLUME();
    testing::TempDir dir;
    const std::string socketPath = dir / "bus";
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 16), 0);
    const testing::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socketPath);

    testing::writeFile(dir / "twin.txt", "contents");
    std::mutex mutex;
    std::condition_variable doneChanged;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!doneChanged.wait_for(lock, std::chrono::seconds(20), [&] { return done; })) {
            std::fputs("Trash.ABusThatNeverAnswersDoesNotHoldTheMove: the move waited for the bus\n", stderr);
            std::_Exit(1);
        }
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_NO_THROW(moveToTrash(dir / "twin.txt"));
    const auto took = std::chrono::steady_clock::now() - started;
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    doneChanged.notify_one();
    watchdog.join();
    ::close(listener);
    EXPECT_FALSE(std::filesystem::exists(dir / "twin.txt"));
    EXPECT_LT(took, std::chrono::seconds(5));
}

} // namespace
} // namespace ostrel::platform
