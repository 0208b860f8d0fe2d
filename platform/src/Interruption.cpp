// One guard at a time holds the handlers; the handler only stores the
// signal's number and writes one byte to a pipe, which is all a signal
// handler may safely do here.
#include "OstrelPlatform/Interruption.h"

#include <cerrno>
#include <csignal>
#include <iterator>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace ostrel::platform {

namespace {

constexpr int kGuarded[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kCount = std::size(kGuarded);

volatile std::sig_atomic_t noted = 0;
volatile std::sig_atomic_t wakeWrite = -1;
struct sigaction earlier[kCount] {};

extern "C" void note(int signal) {
    const int savedErrno = errno;
    noted = signal;
    const int fd = wakeWrite;
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already wakes its reader.
        [[maybe_unused]] ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void closeWake(int& readEnd) {
    const int writeEnd = wakeWrite;
    wakeWrite = -1;
    if (writeEnd >= 0) ::close(writeEnd);
    if (readEnd >= 0) ::close(readEnd);
    readEnd = -1;
}

// Puts back the earlier disposition of each signal in `handled` (bit i: the
// i-th of kGuarded).
void restore(unsigned handled) {
    for (size_t i = 0; i < kCount; ++i)
        if (handled & (1u << i)) ::sigaction(kGuarded[i], &earlier[i], nullptr);
}

} // namespace

InterruptionGuard::InterruptionGuard() : InterruptionGuard(BlockingCalls::resume) {}

InterruptionGuard::InterruptionGuard(BlockingCalls calls) {
    noted = 0;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead_ = ends[0];
        wakeWrite = ends[1];
    }
    struct sigaction action {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    for (int signal : kGuarded) sigaddset(&action.sa_mask, signal);
    action.sa_flags = calls == BlockingCalls::resume ? SA_RESTART : 0;
    for (size_t i = 0; i < kCount; ++i) {
        // Look first: installing over an inherited "ignore" would undo what
        // the caller asked for, even for the moment until it is put back.
        if (::sigaction(kGuarded[i], nullptr, &earlier[i]) != 0) continue;
        if (!(earlier[i].sa_flags & SA_SIGINFO) && earlier[i].sa_handler == SIG_IGN) continue;
        if (::sigaction(kGuarded[i], &action, nullptr) == 0) handled_ |= 1u << i;
    }
}

InterruptionGuard::~InterruptionGuard() {
    if (active_) restore(handled_);
    noted = 0;
    closeWake(wakeRead_);
}

bool InterruptionGuard::handles(int signal) const {
    for (size_t i = 0; i < kCount; ++i)
        if (kGuarded[i] == signal) return active_ && (handled_ & (1u << i)) != 0;
    return false;
}

void InterruptionGuard::endIfInterrupted() {
    if (!active_) return;
    restore(handled_);
    active_ = false;
    const int signal = noted;
    noted = 0;
    closeWake(wakeRead_);
    if (signal == 0) return;
    // The earlier disposition was the default one or a handler of the
    // caller's; a blocked signal would only stay pending.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    ::_exit(128 + signal);
}

bool interrupted() { return noted != 0; }

int interruptingSignal() { return noted; }

} // namespace ostrel::platform
