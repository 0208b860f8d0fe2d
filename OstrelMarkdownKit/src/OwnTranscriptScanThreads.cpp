// The folder walk with its reads and each file's own work spread over a few
// threads that live for one call. The calling thread walks and deals the
// files out into a window; each worker claims the next file dealt, makes it
// into a slot of its own ring and marks the file made; the calling thread
// takes the files back in the order it dealt them, so the walk's order is the
// only order anything is seen in.
//
// A file's results stay in the slot of the worker that made them, and the
// calling thread reads them in place and hands the slot back, buffers and
// all, for that worker's next file: nothing one thread makes is freed by
// another, which is what made an earlier pool slower than one thread (the
// allocator's locks). Files are claimed rather than dealt to a fixed worker,
// so one worker that is slow, or off its processor for a while, holds up only
// the file it is making. Each side spins a moment and then sleeps on a futex
// with a bound, and sleeping threads are woken for a batch rather than for
// each file.
//
// The calling thread takes a file in a fraction of the time a worker makes
// one, so it would spend most of the call waiting for the next, on a
// processor a worker could use. While it waits it claims and makes the next
// file dealt itself, in a lane of its own with its own worker, and counts as
// one of the threads asked for.
//
// Every file is opened and closed, and every open goes through its folder's
// descriptor: threads sharing one descriptor table take its lock for each and
// contend for the folder's count. Where the kernel allows it, each worker
// takes a table of its own and fetches its own descriptor of each held
// folder it meets, which alone made reading a folder at four threads about a
// sixth faster.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>

#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelMarkdownKit/OwnTranscriptScan.h"
#include "OstrelPlatform/FileSystem.h"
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
// How long each side spins before it sleeps. A worker waits only when it is
// ahead: a few microseconds. The calling thread, which takes a file in a
// fraction of the time a worker makes one, waits for the next in most
// turns, and a sleep and wake-up cost about as much as that wait.
constexpr int spinRounds = 64;
constexpr int takerSpinRounds = 512;
// The most room a worker's or a slot's text keeps for its next file: a
// transcript is mostly tens of kilobytes, and one of many megabytes is not
// held on to.
constexpr size_t keptTextRoom = size_t{1} << 20;
// Every sleep ends by this bound and the condition is tested again, so a
// lost wake-up costs at most this much, never a hang.
constexpr long sleepBoundMicros = 20000;

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// One file of the window, as the calling thread dealt it and then which
// worker made it where.
struct Entry {
    // Written by the calling thread.
    std::string path;
    std::string name;
    int folderFd = -1;
    size_t held = 0;     // the held folder it is read through
    uint64_t folder = 0; // which holding of a folder that is, counted from 1
    bool isSymlink = false;
    // Written by the worker that claimed it, before `ready`.
    uint32_t lane = 0;
    uint32_t slot = 0;
    std::atomic<uint32_t> ready{0}; // the file's number in the walk plus one, once made
};

// What a worker made of one file, in its own ring.
struct Result {
    bool present = false; // a marked file that prepare() made
    bool kept = false;    // and its text, which prepare() kept for take()
    std::string contents; // that text when kept; room otherwise
    std::exception_ptr error;
};

// One worker and its ring.
struct Lane {
    alignas(64) std::atomic<uint32_t> returned{0}; // slots the calling thread handed back
    std::atomic<uint32_t> full{0};                 // the worker sleeps on `returned`
    uint32_t handedSinceWake = 0;                  // the calling thread's
    alignas(64) uint32_t made = 0;                 // the worker's
    // The worker's: each file is read into it, and it goes to the file's
    // slot only when take() needs the text, so the files that need no more
    // reuse one buffer that stays in the cache.
    std::string text;
    std::array<Result, ringSize> results;
    // Made and destroyed on the worker's thread.
    std::unique_ptr<OwnTranscriptScan::Worker> worker;
    std::function<bool(std::string_view)> mayHold;
    std::exception_ptr makeError;
    std::thread thread;
    // A worker with a descriptor table of its own reads through its own
    // descriptor of the held folder, fetched once for each folder it meets.
    bool ownTable = false;
    uint64_t fetchedFolder = 0;
    int fetchedFd = -1;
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
    size_t hold(const platform::WalkVisit& at, int& fd, uint64_t& folder) {
        const std::string_view prefix =
            std::string_view(at.entry.path).substr(0, at.entry.path.size() - at.name().size());
        if (current_ >= held_.size() || at.folderFd() != currentWalkFd_ || prefix != currentPrefix_) {
            if (current_ < held_.size()) release(current_, false);
            current_ = slotFor(::fcntl(at.folderFd(), F_DUPFD_CLOEXEC, 0));
            currentWalkFd_ = at.folderFd();
            currentPrefix_.assign(prefix);
            held_[current_].folder = ++holdings_;
        }
        ++held_[current_].users;
        fd = held_[current_].fd;
        folder = held_[current_].folder;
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
        uint64_t folder = 0;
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
    uint64_t holdings_ = 0;
};

class Pool {
public:
    Pool(const std::string& folder, std::string_view memoryFolderName, size_t workers,
         const OwnTranscriptScan::MakeWorker& makeWorker, bool filtered)
        : folder_(folder), memoryFolderName_(memoryFolderName), filtered_(filtered), makeWorker_(makeWorker),
          window_((workers + 1) * ringSize) {
        lanes_.reserve(workers + 1);
        for (size_t w = 0; w <= workers; ++w) lanes_.push_back(std::make_unique<Lane>());
        // The workers start with every asynchronous signal blocked: a stop
        // signal reaches the calling thread, as with no pool.
        threads::SignalsBlocked blocked;
        try {
            for (size_t w = 0; w < workers; ++w) {
                lanes_[w]->thread = std::thread([this, w] { run(w); });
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

    // Deals the walk's next file out, first taking back the oldest when the
    // window is full.
    void deal(const platform::WalkVisit& at, const OwnTranscriptScan::Take& take) {
        if (dealt_ - taken_ == window_.size()) takeNext(take);
        Entry& entry = window_[dealt_ % window_.size()];
        entry.path = at.entry.path;
        entry.name = at.name();
        entry.isSymlink = at.entry.isSymlink;
        entry.held = folders_.hold(at, entry.folderFd, entry.folder);
        ++dealt_;
        posted_.store(dealt_);
        if (idle_.load() > 0 && dealt_ - claimed_.load(std::memory_order_relaxed) >= wakeBatch) {
            threads::wakeAll(posted_);
        }
    }

    void finish(const OwnTranscriptScan::Take& take) {
        while (taken_ < dealt_) takeNext(take);
    }

private:
    void stop() {
        stopping_.store(1);
        threads::wakeAll(posted_);
        for (auto& lane : lanes_) threads::wakeAll(lane->returned);
        for (auto& lane : lanes_) {
            if (lane->thread.joinable()) lane->thread.join();
        }
    }

    // Takes the oldest file dealt, in walk order, and hands its slot back.
    void takeNext(const OwnTranscriptScan::Take& take) {
        Entry& entry = window_[taken_ % window_.size()];
        awaitMade(entry, static_cast<uint32_t>(taken_ + 1));
        ++taken_;
        folders_.done(entry.held);
        Lane& lane = *lanes_[entry.lane];
        Result& result = lane.results[entry.slot];
        struct HandBack {
            Lane& lane;
            ~HandBack() {
                lane.returned.store(lane.returned.load(std::memory_order_relaxed) + 1);
                if (lane.full.load() && ++lane.handedSinceWake >= wakeBatch) {
                    lane.handedSinceWake = 0;
                    threads::wakeAll(lane.returned);
                }
            }
        } handBack{lane};
        if (result.error) std::rethrow_exception(result.error);
        if (!result.present) return;
        // A file too large for the memory left costs only its own entry.
        try {
            std::string none;
            take(*lane.worker, entry.slot, entry.path, result.kept ? result.contents : none);
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
    }

    void awaitMade(Entry& entry, uint32_t number) {
        if (entry.ready.load(std::memory_order_acquire) == number) return;
        // Every worker that sleeps gets the files waiting to be claimed, and
        // every worker with a full ring the slots handed back to it, before
        // this thread waits: none then waits on a thread that waits on it.
        if (idle_.load() > 0) threads::wakeAll(posted_);
        for (auto& lane : lanes_) {
            if (lane->full.load() && lane->handedSinceWake > 0) {
                lane->handedSinceWake = 0;
                threads::wakeAll(lane->returned);
            }
        }
        for (int round = 0; round < takerSpinRounds; ++round) {
            if (entry.ready.load(std::memory_order_acquire) == number) return;
            if (help()) {
                round = 0;
                continue;
            }
            pause();
        }
        awaited_.store(number);
        for (uint32_t seen = entry.ready.load(); seen != number; seen = entry.ready.load()) {
            threads::waitWhile(entry.ready, seen, sleepBoundMicros);
        }
        awaited_.store(0, std::memory_order_relaxed);
    }

    // Makes the next file dealt on this thread, in its own lane, while the
    // file it must take next is still being made: false when every file
    // dealt is claimed or the lane's slots are all still to be taken.
    bool help() {
        Lane& lane = *lanes_.back();
        if (lane.made - lane.returned.load(std::memory_order_relaxed) >= ringSize) return false;
        uint32_t next = claimed_.load();
        if (next == posted_.load() || !claimed_.compare_exchange_strong(next, next + 1)) return false;
        if (!lane.worker && !lane.makeError) prepareLane(lane);
        makeClaimed(lanes_.size() - 1, lane, next);
        return true;
    }

    void prepareLane(Lane& lane) {
        try {
            lane.worker = makeWorker_();
        } catch (...) {
            lane.makeError = std::current_exception();
        }
        // A filtered scan asks the worker, as forEach asks its `mayHold`.
        if (filtered_ && lane.worker)
            lane.mayHold = [&lane](std::string_view bytes) { return lane.worker->mayHold(bytes); };
    }

    void makeClaimed(size_t w, Lane& lane, uint32_t number) {
        Entry& entry = window_[number % window_.size()];
        const uint32_t slot = lane.made % ringSize;
        make(lane, lane.results[slot], entry, lane.mayHold);
        entry.lane = static_cast<uint32_t>(w);
        entry.slot = slot;
        ++lane.made;
        entry.ready.store(number + 1);
    }

    // Claims the next file dealt: its number, or nothing once the pool stops.
    std::optional<uint32_t> claim() {
        for (int round = 0;; ++round) {
            if (stopping_.load()) return std::nullopt;
            uint32_t next = claimed_.load();
            if (next != posted_.load()) {
                if (claimed_.compare_exchange_weak(next, next + 1)) return next;
                continue;
            }
            if (round < spinRounds) {
                pause();
                continue;
            }
            idle_.fetch_add(1);
            if (claimed_.load() == next && posted_.load() == next && !stopping_.load()) {
                threads::waitWhile(posted_, next, sleepBoundMicros);
            }
            idle_.fetch_sub(1);
            round = 0;
        }
    }

    // Waits for a free slot in the worker's ring; false once the pool stops.
    bool awaitRoom(Lane& lane) {
        for (int round = 0; lane.made - lane.returned.load(std::memory_order_acquire) >= ringSize; ++round) {
            if (stopping_.load()) return false;
            if (round < spinRounds) {
                pause();
                continue;
            }
            lane.full.store(1);
            const uint32_t seen = lane.returned.load();
            if (lane.made - seen >= ringSize && !stopping_.load()) {
                threads::waitWhile(lane.returned, seen, sleepBoundMicros);
            }
            lane.full.store(0);
        }
        return !stopping_.load();
    }

    void run(size_t w) {
        Lane& lane = *lanes_[w];
        lane.ownTable = descriptors_.takeOwnTable();
        prepareLane(lane);
        while (awaitRoom(lane)) {
            const std::optional<uint32_t> number = claim();
            if (!number) break;
            makeClaimed(w, lane, *number);
            if (awaited_.load() == *number + 1) threads::wakeAll(window_[*number % window_.size()].ready);
        }
        // The worker's buffers go with the thread that made them.
        std::string().swap(lane.text);
        for (Result& result : lane.results) {
            std::string().swap(result.contents);
            result.error = nullptr;
        }
        lane.worker.reset();
        if (lane.fetchedFd >= 0) ::close(lane.fetchedFd);
    }

    // The descriptor `entry` is read through on `lane`'s thread. The held
    // folder stays open until the file is taken, after it is made, so the
    // descriptor fetched is the folder's.
    int folderFdOn(Lane& lane, const Entry& entry) {
        if (!lane.ownTable) return entry.folderFd;
        if (lane.fetchedFolder != entry.folder || lane.fetchedFd < 0) {
            if (lane.fetchedFd >= 0) ::close(lane.fetchedFd);
            lane.fetchedFd = descriptors_.fetch(entry.folderFd);
            lane.fetchedFolder = entry.folder;
        }
        return lane.fetchedFd;
    }

    // forEach's reads and checks, then prepare().
    void make(Lane& lane, Result& result, const Entry& entry,
              const std::function<bool(std::string_view bytes)>& mayHold) {
        result.present = false;
        result.error = nullptr;
        if (!lane.worker) {
            result.error = lane.makeError;
            return;
        }
        OwnTranscriptScan::Worker& worker = *lane.worker;
        const size_t slot = lane.made % ringSize;
        // The text keeps its room for the next file, as the worker's other
        // buffers do, unless one large file grew it.
        std::string& text = lane.text;
        if (result.contents.capacity() > keptTextRoom) std::string().swap(result.contents);
        result.kept = false;
        try {
            if (text.capacity() > keptTextRoom) std::string().swap(text);
            const int folderFd = entry.isSymlink ? -1 : folderFdOn(lane, entry);
            if (!scan_detail::readMarkedInto(folder_, memoryFolderName_, entry.path, entry.isSymlink, folderFd,
                                             entry.name, mayHold, text))
                return;
        } catch (...) {
            result.error = std::current_exception();
            return;
        }
        try {
            // A text take() needs goes to the slot, and the slot's earlier
            // room becomes the worker's for its next read.
            result.kept = worker.prepare(slot, entry.path, text);
            if (result.kept) result.contents.swap(text);
            result.present = true;
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        } catch (...) {
            result.error = std::current_exception();
        }
    }

    const std::string& folder_;
    std::string_view memoryFolderName_;
    bool filtered_;
    const OwnTranscriptScan::MakeWorker& makeWorker_;
    // The workers' lanes, then the calling thread's own, which has no thread
    // and whose worker is made, used and destroyed on the calling thread.
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::vector<Entry> window_;
    alignas(64) std::atomic<uint32_t> posted_{0}; // files dealt
    std::atomic<uint32_t> idle_{0};               // workers asleep on `posted_`
    std::atomic<uint32_t> stopping_{0};
    alignas(64) std::atomic<uint32_t> claimed_{0}; // files claimed
    alignas(64) std::atomic<uint32_t> awaited_{0}; // the file the calling thread sleeps on, plus one
    HeldFolders folders_;
    // Made before the workers start, on the calling thread, whose table
    // holds the folders; the workers take tables of their own from it.
    platform::threads::DescriptorShare descriptors_;
    size_t dealt_ = 0;
    size_t taken_ = 0;
};

// Front matter made into each slot, the document's room kept from file to file.
class FrontMatterWorker final : public OwnTranscriptScan::Worker {
public:
    std::array<std::optional<TranscriptDocument>, ringSize> made;

    bool prepare(size_t slot, const std::string&, std::string& contents) override {
        made[slot] = MarkdownTranscriptParser::parseFrontMatter(contents);
        return false;
    }
};

} // namespace

bool OwnTranscriptScan::forEachFrontMatter(
    const std::string& folder, std::string_view memoryFolderName, size_t threads,
    const std::function<void(const std::string& path, TranscriptDocument&& frontMatter)>& visit, UTF8Names utf8Names) {
    if (threads <= 1) {
        return forEach(
            folder, memoryFolderName,
            [&](const std::string& path, std::string&& contents) {
                if (std::optional<TranscriptDocument> document = MarkdownTranscriptParser::parseFrontMatter(contents))
                    visit(path, std::move(*document));
            },
            utf8Names);
    }
    // The caller keeps a copy made here: the worker's stays with the worker.
    return forEachOnThreads(
        folder, memoryFolderName, threads, [] { return std::make_unique<FrontMatterWorker>(); },
        [&](Worker& worker, size_t slot, const std::string& path, std::string&) {
            const std::optional<TranscriptDocument>& made = static_cast<FrontMatterWorker&>(worker).made[slot];
            if (made) visit(path, TranscriptDocument(*made));
        },
        utf8Names);
}

bool OwnTranscriptScan::forEachOnThreads(const std::string& folder, std::string_view memoryFolderName, size_t threads,
                                         const MakeWorker& makeWorker, const Take& take, UTF8Names utf8Names,
                                         bool filtered, platform::WalkOrder order) {
    const platform::FileManager& fileManager = platform::files();
    if (scan_detail::holdsNul(folder) || !fileManager.isDirectory(folder)) return false;
    // The calling thread makes files too while it waits, so it is one of
    // the `threads`.
    Pool pool(folder, memoryFolderName, threads >= 2 ? threads - 1 : 1, makeWorker, filtered);
    platform::walkEach(
        folder,
        [&](const platform::WalkVisit& at) {
            if (scan_detail::visits(folder, at.entry, memoryFolderName, utf8Names)) pool.deal(at, take);
        },
        order);
    pool.finish(take);
    return true;
}

} // namespace ostrel
