// Thread counts from the process's affinity, bounded futex waits, the
// signal mask a pool's threads start with, and descriptors fetched into a
// worker's own table.
#include "OstrelPlatform/Threads.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <optional>
#include <string>

#include "OstrelPlatform/Environment.h"
#include "OstrelPlatform/Numbers.h"

#if defined(__SANITIZE_THREAD__)
#define OSTREL_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OSTREL_THREAD_SANITIZER 1
#endif
#endif

namespace ostrel::platform::threads {

namespace {

std::optional<size_t> askedThreads() {
    const std::optional<std::string> asked = env::get("OSTREL_SCAN_THREADS");
    if (!asked) return std::nullopt;
    const std::optional<int> count = parseInt(*asked);
    if (!count || *count < 1 || static_cast<size_t>(*count) > scanThreadsCap) return std::nullopt;
    return static_cast<size_t>(*count);
}

} // namespace

size_t availableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
    const int count = CPU_COUNT(&set);
    return count < 1 ? 1 : static_cast<size_t>(count);
}

size_t scanThreadCount(size_t fewestProcessors) {
    if (const std::optional<size_t> asked = askedThreads()) return *asked;
    const size_t processors = availableProcessors();
    if (processors < fewestProcessors) return 1;
    return processors < defaultScanThreadsCap ? processors : defaultScanThreadsCap;
}

// std::atomic::wait has no bound; the futex it is built on has one.
void waitWhile(const std::atomic<uint32_t>& word, uint32_t seen, long timeoutMicros) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    struct timespec timeout {};
    timeout.tv_sec = timeoutMicros / 1000000;
    timeout.tv_nsec = (timeoutMicros % 1000000) * 1000;
    ::syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, &timeout, nullptr, 0);
}

void wakeAll(const std::atomic<uint32_t>& word) {
    ::syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

SignalsBlocked::SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    // Faults stay deliverable to the thread that causes them.
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) sigdelset(&all, fault);
    pthread_sigmask(SIG_BLOCK, &all, &earlier_);
}

SignalsBlocked::~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &earlier_, nullptr); }

DescriptorShare::DescriptorShare() {
#if defined(OSTREL_THREAD_SANITIZER)
    // ThreadSanitizer models one descriptor table for the whole process, and
    // would take a worker's own descriptors for the shared ones of the same
    // numbers: under it the workers share the table.
    return;
#elif defined(SYS_pidfd_open) && defined(SYS_pidfd_getfd)
    // A descriptor for this very thread (Linux 6.9 on); before that only
    // one for the process, whose table is this thread's when it is the
    // first thread.
    constexpr unsigned thisThreadOnly = O_EXCL;
    const auto self = static_cast<pid_t>(::syscall(SYS_gettid));
    long pidfd = ::syscall(SYS_pidfd_open, self, thisThreadOnly);
    if (pidfd < 0 && self == ::getpid()) pidfd = ::syscall(SYS_pidfd_open, self, 0);
    if (pidfd < 0) return;
    const int probe = ::eventfd(0, EFD_CLOEXEC);
    const long fetched = probe >= 0 ? ::syscall(SYS_pidfd_getfd, pidfd, probe, 0) : -1;
    if (probe >= 0) ::close(probe);
    if (fetched < 0) {
        ::close(static_cast<int>(pidfd));
        return;
    }
    ::close(static_cast<int>(fetched));
    pidfd_ = static_cast<int>(pidfd);
#endif
}

DescriptorShare::~DescriptorShare() {
    if (pidfd_ >= 0) ::close(pidfd_);
}

bool DescriptorShare::takeOwnTable() const { return usable() && ::unshare(CLONE_FILES) == 0; }

int DescriptorShare::fetch(int fd) const {
#if defined(SYS_pidfd_getfd)
    if (pidfd_ < 0 || fd < 0) return -1;
    const long fetched = ::syscall(SYS_pidfd_getfd, pidfd_, fd, 0);
    return fetched < 0 ? -1 : static_cast<int>(fetched);
#else
    (void)fd;
    return -1;
#endif
}

} // namespace ostrel::platform::threads
