// A worker's own descriptor table: what it fetches is the maker's file, even
// when the maker opened it after the worker took its table, and what either
// side opens or closes stays out of the other's table.
#include "OstrelPlatform/Threads.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace ostrel::platform::threads;

namespace {

bool isOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

std::string readAll(int fd) {
    std::string out;
    char buffer[64];
    for (ssize_t got; (got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(out.size()))) > 0;)
        out.append(buffer, static_cast<size_t>(got));
    return out;
}

} // namespace

TEST(DescriptorShare, AWorkerReadsTheMakersFoldersThroughItsOwnTable) {
    const DescriptorShare share;
    if (!share.usable()) GTEST_SKIP() << "the kernel or a sandbox refuses fetching descriptors";
    ostrel::testing::TempDir dir;
    ostrel::testing::writeFile(dir / "first/a.md", "first folder");
    ostrel::testing::writeFile(dir / "second/a.md", "second folder");

    const int first = ::open((dir.path() + "/first").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(first, 0);
    int second = -1;
    bool tookTable = false;
    bool stillSharing = false;
    std::string readFirst, readSecond;
    int workersOwn = -1;
    bool makersSecondOpenAfterWorkerClosed = false;

    std::atomic<int> step{0};
    std::thread worker([&] {
        tookTable = share.takeOwnTable();
        step.store(1);
        while (step.load() != 2) std::this_thread::yield();
        // Opened by the maker after this table was copied: not in it.
        stillSharing = isOpen(second);
        for (auto [fd, out] : {std::pair{first, &readFirst}, std::pair{second, &readSecond}}) {
            const int mine = share.fetch(fd);
            if (mine < 0) continue;
            const int file = ::openat(mine, "a.md", O_RDONLY | O_CLOEXEC);
            if (file >= 0) {
                *out = readAll(file);
                ::close(file);
            }
            ::close(mine);
        }
        makersSecondOpenAfterWorkerClosed = true;
        // A descriptor of the worker's own, at a number the maker does not use.
        const int own = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        workersOwn = ::fcntl(own, F_DUPFD_CLOEXEC, 900);
        ::close(own);
        step.store(3);
        while (step.load() != 4) std::this_thread::yield();
        ::close(workersOwn);
    });
    while (step.load() != 1) std::this_thread::yield();
    second = ::open((dir.path() + "/second").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(second, 0);
    step.store(2);
    while (step.load() != 3) std::this_thread::yield();
    const bool workersOwnSeenHere = workersOwn >= 0 && isOpen(workersOwn);
    step.store(4);
    worker.join();

    ASSERT_TRUE(tookTable);
    EXPECT_FALSE(stillSharing);
    EXPECT_EQ(readFirst, "first folder");
    EXPECT_EQ(readSecond, "second folder");
    ASSERT_TRUE(makersSecondOpenAfterWorkerClosed);
    // The worker's closes left the maker's descriptors open, and its own never reached here.
    EXPECT_TRUE(isOpen(first));
    EXPECT_TRUE(isOpen(second));
    EXPECT_GE(workersOwn, 900);
    EXPECT_FALSE(workersOwnSeenHere);
    ::close(first);
    ::close(second);
}

TEST(DescriptorShare, NothingIsFetchedForADescriptorNotOpen) {
    const DescriptorShare share;
    if (!share.usable()) GTEST_SKIP() << "the kernel or a sandbox refuses fetching descriptors";
    EXPECT_EQ(share.fetch(-1), -1);
    const int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(share.fetch(fd), -1);
}
