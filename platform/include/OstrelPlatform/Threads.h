// What a call that spreads its work over a few threads of its own needs from
// the operating system: how many threads to use, a wait on a word that
// always ends within a bound, signals kept away from those threads, and
// descriptor tables of their own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <signal.h>

namespace ostrel::platform::threads {

// The most threads a scan spreads over without being asked for more: past
// it the page cache, not the cores, bounds a scan.
inline constexpr size_t defaultScanThreadsCap = 8;
// The most that OSTREL_SCAN_THREADS may ask for.
inline constexpr size_t scanThreadsCap = 64;

// The threads a folder scan uses: OSTREL_SCAN_THREADS when it is a whole
// number from 1 to scanThreadsCap, else the processors this process may run
// on, at most defaultScanThreadsCap; 1 when there is only one, or when
// fewer than `fewestProcessors` are available (the pool does not pay for
// itself there). Read anew at each call, so tests may set it between calls.
size_t scanThreadCount(size_t fewestProcessors = 1);

// The processors this process may run on (sched_getaffinity), at least 1.
size_t availableProcessors();

// Waits while `word` holds `seen`, at most `timeoutMicros`; it may also
// return early for no reason, so callers test their condition again.
void waitWhile(const std::atomic<uint32_t>& word, uint32_t seen, long timeoutMicros);
// Wakes every thread in waitWhile() on `word`.
void wakeAll(const std::atomic<uint32_t>& word);

// While it lives, the asynchronous signals are blocked on the calling
// thread, and so on every thread it starts meanwhile: a stop signal then
// reaches the thread that runs the call, as it did with one thread, and never
// a worker. The earlier mask comes back at its end.
class SignalsBlocked {
public:
    SignalsBlocked();
    ~SignalsBlocked();
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t earlier_;
};

// A pool's workers open and close a file for each item. Sharing one
// descriptor table, they queue on its lock and contend for the count of
// every folder they read through. A worker may instead take a table of its
// own and fetch into it, from the thread that made this share, the few
// folder descriptors it reads through.
class DescriptorShare {
public:
    // Made on the thread whose descriptors the workers fetch. Usable where
    // the kernel has the calls and nothing in the way (a sandbox) refuses a
    // fetch, which is tried once here.
    DescriptorShare();
    ~DescriptorShare();
    DescriptorShare(const DescriptorShare&) = delete;
    DescriptorShare& operator=(const DescriptorShare&) = delete;

    bool usable() const { return pidfd_ >= 0; }
    // On a worker thread: gives it a table of its own, a copy of the shared
    // one, which goes when the thread ends. False, and the thread still
    // shares, when not usable() or refused.
    bool takeOwnTable() const;
    // On a thread with a table of its own: its own descriptor (close-on-exec)
    // of what `fd` is in the maker's table, which must keep it open
    // meanwhile; -1 when that fails.
    int fetch(int fd) const;

private:
    int pidfd_ = -1;
};

} // namespace ostrel::platform::threads
