// The pool's own promises, with the calling thread making files while it
// waits: every marked file is taken once, in walk order, with what a worker
// made of it, and what prepare() throws is thrown at its file's place,
// whichever thread made that file.
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "OstrelMarkdownKit/OwnTranscriptScan.h"
#include "TestSupport.h"

namespace {

using ostrel::OwnTranscriptScan;
using ostrel::testing::readFile;
using ostrel::testing::TempDir;
using ostrel::testing::writeFile;

constexpr size_t kFiles = 90;

std::string fileName(size_t i) { return "m" + std::to_string(100 + i) + ".md"; }

void writeFolder(const TempDir& dir) {
    for (size_t i = 0; i < kFiles; ++i) {
        writeFile(dir / ("T/" + std::string(i % 3 == 0 ? "a/" : "b/") + fileName(i)),
                  "---\ntitle: meeting " + std::to_string(i) + "\nsource: Ostrel\n---\n\n## Transcript\n\n**Me:** " +
                      std::string(i * 37 % 500, 'x') + "\n");
        if (i % 10 == 0) writeFile(dir / ("T/unmarked" + std::to_string(i) + ".md"), "no front matter\n");
    }
}

// What a worker makes of a file, and whether the calling thread made it.
struct Made {
    std::string path;
    size_t length = 0;
    bool byCaller = false;
};

class RecordingWorker final : public OwnTranscriptScan::Worker {
public:
    RecordingWorker(std::thread::id caller, std::atomic<bool>& callerMade, bool slowWorkers, std::string failOn)
        : caller_(caller), callerMade_(callerMade), slowWorkers_(slowWorkers), failOn_(std::move(failOn)) {}

    bool prepare(size_t slot, const std::string& path, std::string& contents) override {
        const bool byCaller = std::this_thread::get_id() == caller_;
        if (byCaller) callerMade_.store(true);
        // Workers slower than the calling thread leave it files to make. A
        // sleep alone leaves it none on a loaded machine that runs it late,
        // so each slow worker also holds its file until the calling thread
        // has made one, within a bound past which the count fails, not the
        // run hangs.
        if (slowWorkers_ && !byCaller) {
            const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!callerMade_.load() && std::chrono::steady_clock::now() < bound) {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        if (!failOn_.empty() && path.ends_with(failOn_)) throw std::runtime_error("could not make " + failOn_);
        made[slot] = Made{path, contents.size(), byCaller};
        contents.clear();
        return false;
    }

    std::array<Made, OwnTranscriptScan::slotsPerWorker> made;

private:
    std::thread::id caller_;
    std::atomic<bool>& callerMade_;
    bool slowWorkers_;
    std::string failOn_;
};

struct Scanned {
    std::vector<std::pair<std::string, size_t>> taken;
    size_t byCaller = 0;
    std::string error;
};

Scanned scanOnThreads(const TempDir& dir, size_t threads, bool slowWorkers, const std::string& failOn = "") {
    Scanned run;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> callerMade{false};
    try {
        EXPECT_TRUE(OwnTranscriptScan::forEachOnThreads(
            dir / "T", "Memory", threads,
            [&] { return std::make_unique<RecordingWorker>(caller, callerMade, slowWorkers, failOn); },
            [&](OwnTranscriptScan::Worker& worker, size_t slot, const std::string& path, std::string&) {
                const Made& made = static_cast<RecordingWorker&>(worker).made[slot];
                EXPECT_EQ(made.path, path);
                run.taken.emplace_back(path, made.length);
                if (made.byCaller) ++run.byCaller;
            }));
    } catch (const std::runtime_error& error) {
        run.error = error.what();
    }
    return run;
}

TEST(OwnTranscriptScanPool, EveryFileIsTakenOnceInWalkOrderWhicheverThreadMadeIt) {
    TempDir dir;
    writeFolder(dir);
    std::vector<std::pair<std::string, size_t>> walk;
    ASSERT_TRUE(OwnTranscriptScan::forEach(dir / "T", "Memory", [&](const std::string& path, std::string&& contents) {
        walk.emplace_back(path, contents.size());
    }));
    ASSERT_EQ(walk.size(), kFiles);
    for (size_t threads : {2, 3, 4, 8, 16}) {
        for (bool slowWorkers : {false, true}) {
            SCOPED_TRACE(testing::Message() << threads << " threads, slow workers " << slowWorkers);
            const Scanned run = scanOnThreads(dir, threads, slowWorkers);
            EXPECT_EQ(run.error, "");
            EXPECT_EQ(run.taken, walk);
            if (slowWorkers) {
                EXPECT_GT(run.byCaller, 0u);
            }
        }
    }
}

TEST(OwnTranscriptScanPool, AFailedFileIsThrownAtItsPlaceAfterEveryFileBeforeIt) {
    TempDir dir;
    writeFolder(dir);
    std::vector<std::string> walk;
    ASSERT_TRUE(OwnTranscriptScan::forEach(dir / "T", "Memory",
                                           [&](const std::string& path, std::string&&) { walk.push_back(path); }));
    for (size_t failing : {size_t{0}, size_t{1}, size_t{17}, kFiles - 1}) {
        const std::string name = walk[failing].substr(walk[failing].rfind('/') + 1);
        for (size_t threads : {2, 4, 16}) {
            for (bool slowWorkers : {false, true}) {
                SCOPED_TRACE(testing::Message() << name << ", " << threads << " threads, slow workers " << slowWorkers);
                const Scanned run = scanOnThreads(dir, threads, slowWorkers, "/" + name);
                EXPECT_EQ(run.error, "could not make /" + name);
                ASSERT_EQ(run.taken.size(), failing);
                for (size_t i = 0; i < failing; ++i) EXPECT_EQ(run.taken[i].first, walk[i]);
            }
        }
    }
}

// A folder whose files grow and shrink from one to the next, every third
// one refused by the filter after its read (long ones among them): the bytes
// of each file, by its walk path.
std::map<std::string, std::string> writeRoomFolder(const TempDir& dir) {
    std::map<std::string, std::string> bytes;
    for (size_t i = 0; i < 60; ++i) {
        const std::string path = dir / ("R/" + fileName(i));
        writeFile(path,
                  "---\ntitle: m" + std::to_string(i) + "\nsource: Ostrel\n---\n\n" + (i % 3 == 1 ? "refused " : "") +
                      std::string(i * 7919 % 3000 + (i % 5 == 0 ? 70000 : 0), static_cast<char>('a' + i % 26)) + "\n");
        bytes[path] = readFile(path);
    }
    return bytes;
}

bool admitted(std::string_view text) { return text.find("refused") == std::string_view::npos; }

// Whether prepare() keeps a file's text for take(): for about half the files,
// by the file's name.
bool keeps(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    return name.find('0') != std::string::npos || name.find('4') != std::string::npos;
}

class RoomWorker final : public OwnTranscriptScan::Worker {
public:
    explicit RoomWorker(const std::map<std::string, std::string>& bytes) : bytes_(bytes) {}

    bool mayHold(std::string_view text) override { return admitted(text); }

    bool prepare(size_t slot, const std::string& path, std::string& contents) override {
        seen[slot] = contents == bytes_.at(path);
        return keeps(path);
    }

    std::array<bool, OwnTranscriptScan::slotsPerWorker> seen{};

private:
    const std::map<std::string, std::string>& bytes_;
};

// The room a text is read into is kept from file to file, on one thread and
// on the pool's: each text is still its own file's bytes and no more, though
// the room held a longer file or a refused one just before; a text prepare()
// did not keep reaches take() empty.
TEST(OwnTranscriptScanPool, EveryTextIsItsOwnFilesBytesWhateverItsRoomHeldBefore) {
    TempDir dir;
    const std::map<std::string, std::string> bytes = writeRoomFolder(dir);
    std::vector<std::string> expected;
    for (const auto& [path, text] : bytes) {
        if (admitted(text)) expected.push_back(path);
    }
    for (bool visitorTakesEveryOther : {false, true}) {
        SCOPED_TRACE(testing::Message() << "visitor takes every other text " << visitorTakesEveryOther);
        std::vector<std::string> visited;
        std::vector<std::string> taken;
        ASSERT_TRUE(OwnTranscriptScan::forEach(
            dir / "R", "Memory",
            [&](const std::string& path, std::string&& contents) {
                EXPECT_EQ(contents, bytes.at(path)) << path;
                visited.push_back(path);
                if (visitorTakesEveryOther && visited.size() % 2 == 0) taken.push_back(std::move(contents));
            },
            OwnTranscriptScan::UTF8Names::wholePath, admitted));
        EXPECT_EQ(visited, expected);
        for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], bytes.at(visited[2 * i + 1]));
    }
    for (size_t threads : {2, 4}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        std::vector<std::string> taken;
        ASSERT_TRUE(OwnTranscriptScan::forEachOnThreads(
            dir / "R", "Memory", threads, [&] { return std::make_unique<RoomWorker>(bytes); },
            [&](OwnTranscriptScan::Worker& worker, size_t slot, const std::string& path, std::string& contents) {
                EXPECT_TRUE(static_cast<RoomWorker&>(worker).seen[slot]) << path;
                EXPECT_EQ(contents, keeps(path) ? bytes.at(path) : "") << path;
                taken.push_back(path);
            },
            OwnTranscriptScan::UTF8Names::wholePath, true));
        EXPECT_EQ(taken, expected);
    }
}

} // namespace
