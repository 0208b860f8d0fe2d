// The folder walk with its reads and each file's own work spread over a few
// threads that live for one call. The calling thread walks, deals the files
// out in turn and takes the results back in the same turn, so the walk's
// order is the only order anything is seen in.
//
// Worker w gets files w, w + n, w + 2n, ... of the walk (n workers) into a
// ring of slotsPerWorker slots it alone writes, and the calling thread reads
// them in place: a slot is handed back, buffers and all, for the worker's
// next file. The calling thread writes only a slot's input (path, name,
// folder) and a worker only its results, so nothing that one thread makes is
// freed by another, which is what made an earlier pool slower than one
// thread: the allocator's locks. Each side spins a moment and then sleeps on
// a futex with a bound, and a sleeping worker is woken for a batch of files
// rather than for each.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <exception>
#include <new>
#include <stdexcept>
#include <thread>

#include "OstrelMarkdownKit/OstrelTranscriptMarker.h"
#include "OstrelMarkdownKit/OwnTranscriptScan.h"
#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/OpenFolder.h"
#include "OstrelPlatform/ReadBounds.h"
#include "OstrelPlatform/Text.h"
#include "OstrelPlatform/Threads.h"
#include "OwnTranscriptScan_internal.h"

namespace ostrel {

namespace threads = platform::threads;

bool OwnTranscriptScan::Worker::mayHold(std::string_view) { return true; }

namespace {

constexpr size_t ringSize = OwnTranscriptScan::slotsPerWorker;
// A sleeping worker is woken once this many files wait for it, or sooner
// when the calling thread is about to wait itself.
constexpr uint32_t wakeBatch = ringSize / 2;
// How long either side spins before it sleeps: a few microseconds, about a
// small file's work, and little enough not to starve the other threads of a
// machine with fewer processors than threads.
constexpr int spinRounds = 64;
// Every sleep ends by this bound and the condition is tested again, so a
// lost wake-up costs at most this much, never a hang.
constexpr long sleepBoundMicros = 20000;

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// One file as dealt to a worker, then as the worker made it.
struct Slot {
    // Written by the calling thread.
    std::string path;
    std::string name;
    int folderFd = -1;
    size_t held = 0; // the held folder it is read through
    bool isSymlink = false;
    // Written by the worker.
    bool present = false; // a marked file that prepare() made
    std::string contents;
    std::exception_ptr error;
};

// One worker and its ring.
struct Lane {
    alignas(64) std::atomic<uint32_t> posted{0}; // files dealt, as the worker may see
    std::atomic<uint32_t> sleeping{0};           // the worker sleeps on `posted`
    alignas(64) std::atomic<uint32_t> done{0};   // files made
    std::atomic<uint32_t> awaited{0};            // the calling thread sleeps on `done`
    alignas(64) uint32_t written = 0;            // the calling thread's: files dealt so far
    std::array<Slot, ringSize> slots;
    // Made and destroyed on the worker's thread.
    std::unique_ptr<OwnTranscriptScan::Worker> worker;
    std::exception_ptr makeError;
    std::thread thread;
};

// Duplicates of the walk's folder descriptors, each open while a dealt file
// is read through it: the walk closes its own when it leaves the folder,
// which may be before the file is read. At most one more than the files in
// flight are open.
class HeldFolders {
public:
    ~HeldFolders() {
        for (const Held& held : held_) {
            if (held.fd >= 0) ::close(held.fd);
        }
    }

    // The held folder to read `at` through, -1 for its descriptor when none
    // could be made (the read then fails as an open would).
    size_t hold(const platform::WalkVisit& at, int& fd) {
        const std::string_view prefix =
            std::string_view(at.entry.path).substr(0, at.entry.path.size() - at.name().size());
        if (current_ >= held_.size() || at.folderFd() != currentWalkFd_ || prefix != currentPrefix_) {
            if (current_ < held_.size()) release(current_, false);
            current_ = slotFor(::fcntl(at.folderFd(), F_DUPFD_CLOEXEC, 0));
            currentWalkFd_ = at.folderFd();
            currentPrefix_.assign(prefix);
        }
        ++held_[current_].users;
        fd = held_[current_].fd;
        return current_;
    }

    // A file read through `index` is taken.
    void done(size_t index) {
        --held_[index].users;
        release(index, index == current_);
    }

private:
    struct Held {
        int fd = -1;
        size_t users = 0;
        bool inUse = false;
    };

    size_t slotFor(int fd) {
        for (size_t i = 0; i < held_.size(); ++i) {
            if (!held_[i].inUse) {
                held_[i] = Held{fd, 0, true};
                return i;
            }
        }
        held_.push_back(Held{fd, 0, true});
        return held_.size() - 1;
    }

    void release(size_t index, bool stillCurrent) {
        Held& held = held_[index];
        if (stillCurrent || held.users > 0) return;
        if (held.fd >= 0) ::close(held.fd);
        held = Held{};
        if (index == current_) current_ = SIZE_MAX;
    }

    std::vector<Held> held_;
    size_t current_ = SIZE_MAX;
    int currentWalkFd_ = -1;
    std::string currentPrefix_;
};

class Pool {
public:
    Pool(const std::string& folder, std::string_view memoryFolderName, size_t workers,
         const OwnTranscriptScan::MakeWorker& makeWorker, bool filtered)
        : folder_(folder), memoryFolderName_(memoryFolderName), filtered_(filtered) {
        lanes_.reserve(workers);
        for (size_t w = 0; w < workers; ++w) lanes_.push_back(std::make_unique<Lane>());
        // The workers start with every asynchronous signal blocked: a stop
        // signal reaches the calling thread, as with no pool.
        threads::SignalsBlocked blocked;
        try {
            for (auto& lane : lanes_) {
                Lane* own = lane.get();
                own->thread = std::thread([this, own, &makeWorker] { run(*own, makeWorker); });
            }
        } catch (...) {
            stop();
            throw;
        }
    }

    // On every way out, thrown or not: the workers stop at their next file
    // and are joined.
    ~Pool() { stop(); }

    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Deals the walk's next file out, first taking back the oldest when
    // every slot is full.
    void deal(const platform::WalkVisit& at, const OwnTranscriptScan::Take& take) {
        if (dealt_ - taken_ == lanes_.size() * ringSize) takeNext(take);
        Lane& lane = *lanes_[dealt_ % lanes_.size()];
        Slot& slot = lane.slots[lane.written % ringSize];
        slot.path = at.entry.path;
        slot.name = at.name();
        slot.isSymlink = at.entry.isSymlink;
        slot.held = folders_.hold(at, slot.folderFd);
        ++lane.written;
        ++dealt_;
        if (!lane.sleeping.load() || lane.written - lane.posted.load(std::memory_order_relaxed) >= wakeBatch) {
            publish(lane);
        }
    }

    void finish(const OwnTranscriptScan::Take& take) {
        while (taken_ < dealt_) takeNext(take);
    }

private:
    void stop() {
        stopping_.store(1);
        for (auto& lane : lanes_) threads::wakeAll(lane->posted);
        for (auto& lane : lanes_) {
            if (lane->thread.joinable()) lane->thread.join();
        }
    }

    static void publish(Lane& lane) {
        if (lane.posted.load(std::memory_order_relaxed) == lane.written) return;
        lane.posted.store(lane.written);
        if (lane.sleeping.load()) threads::wakeAll(lane.posted);
    }

    // Takes the oldest file dealt, in walk order.
    void takeNext(const OwnTranscriptScan::Take& take) {
        Lane& lane = *lanes_[taken_ % lanes_.size()];
        const uint32_t index = static_cast<uint32_t>(taken_ / lanes_.size());
        awaitDone(lane, index);
        const size_t at = index % ringSize;
        Slot& slot = lane.slots[at];
        ++taken_;
        folders_.done(slot.held);
        if (slot.error) std::rethrow_exception(slot.error);
        if (!slot.present) return;
        // A file too large for the memory left costs only its own entry.
        try {
            take(*lane.worker, at, slot.path, slot.contents);
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
    }

    void awaitDone(Lane& lane, uint32_t index) {
        for (int round = 0; round < spinRounds; ++round) {
            if (lane.done.load(std::memory_order_acquire) > index) return;
            pause();
        }
        // Every worker gets what was held back for a batch before this
        // thread sleeps, so none waits on a thread that waits on it.
        for (auto& other : lanes_) publish(*other);
        lane.awaited.store(1);
        for (uint32_t seen = lane.done.load(); seen <= index; seen = lane.done.load()) {
            threads::waitWhile(lane.done, seen, sleepBoundMicros);
        }
        lane.awaited.store(0, std::memory_order_relaxed);
    }

    // Waits for the next file dealt to this lane; false once the pool stops.
    bool awaitPosted(Lane& lane, uint32_t next) {
        for (int round = 0; round < spinRounds; ++round) {
            if (lane.posted.load(std::memory_order_acquire) != next) return true;
            if (stopping_.load(std::memory_order_relaxed)) return false;
            pause();
        }
        lane.sleeping.store(1);
        while (lane.posted.load() == next && !stopping_.load()) {
            threads::waitWhile(lane.posted, next, sleepBoundMicros);
        }
        lane.sleeping.store(0);
        return !stopping_.load() || lane.posted.load() != next;
    }

    void run(Lane& lane, const OwnTranscriptScan::MakeWorker& makeWorker) {
        try {
            lane.worker = makeWorker();
        } catch (...) {
            lane.makeError = std::current_exception();
        }
        for (uint32_t next = 0;; ++next) {
            if (!awaitPosted(lane, next) || stopping_.load(std::memory_order_relaxed)) break;
            const size_t at = next % ringSize;
            make(lane, at);
            lane.done.store(next + 1);
            if (lane.awaited.load()) threads::wakeAll(lane.done);
        }
        // The worker's buffers go with the thread that made them.
        for (Slot& slot : lane.slots) {
            std::string().swap(slot.contents);
            slot.error = nullptr;
        }
        lane.worker.reset();
    }

    // forEach's reads and checks, then prepare().
    void make(Lane& lane, size_t at) {
        Slot& slot = lane.slots[at];
        slot.present = false;
        slot.error = nullptr;
        if (!lane.worker) {
            slot.error = lane.makeError;
            return;
        }
        OwnTranscriptScan::Worker& worker = *lane.worker;
        try {
            platform::FileRead read;
            bool held = false;
            if (slot.isSymlink) {
                std::optional<std::string> target =
                    OwnTranscriptScan::resolveInside(folder_, slot.path, memoryFolderName_);
                if (!target) return;
                // The checked target's link-free path, with no link followed on
                // the way: a folder swapped for a link since the check is refused.
                read = platform::readUTF8NoLinks(*target, platform::readBound::transcript);
            } else {
                read =
                    platform::WalkVisit::readBytesNoFollowAt(slot.folderFd, slot.name, platform::readBound::transcript);
                if (filtered_) {
                    if (read.ok() && !worker.mayHold(read.contents)) return;
                    held = true;
                }
                if (read.ok() && !platform::text::isValidUTF8(read.contents)) return;
            }
            if (!read.ok() || (!held && filtered_ && !worker.mayHold(read.contents))) return;
            if (!OstrelTranscriptMarker::declares(read.contents)) return;
            slot.contents = std::move(read.contents);
        } catch (...) {
            slot.error = std::current_exception();
            return;
        }
        try {
            if (!worker.prepare(at, slot.path, slot.contents)) std::string().swap(slot.contents);
            slot.present = true;
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        } catch (...) {
            slot.error = std::current_exception();
        }
    }

    const std::string& folder_;
    std::string_view memoryFolderName_;
    bool filtered_;
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::atomic<uint32_t> stopping_{0};
    HeldFolders folders_;
    size_t dealt_ = 0;
    size_t taken_ = 0;
};

} // namespace

bool OwnTranscriptScan::forEachOnThreads(const std::string& folder, std::string_view memoryFolderName, size_t threads,
                                         const MakeWorker& makeWorker, const Take& take, UTF8Names utf8Names,
                                         bool filtered) {
    const platform::FileManager& fileManager = platform::files();
    if (scan_detail::holdsNul(folder) || !fileManager.isDirectory(folder)) return false;
    Pool pool(folder, memoryFolderName, std::max<size_t>(threads, 1), makeWorker, filtered);
    platform::walkEach(folder, [&](const platform::WalkVisit& at) {
        if (scan_detail::visits(folder, at.entry, memoryFolderName, utf8Names)) pool.deal(at, take);
    });
    pool.finish(take);
    return true;
}

} // namespace ostrel
