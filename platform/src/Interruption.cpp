// One guard at a time holds the handlers; the handler only stores the
// signal's number, which is all a signal handler may safely do here.
#include "OstrelPlatform/Interruption.h"

#include <csignal>
#include <iterator>

#include <signal.h>
#include <unistd.h>

namespace ostrel::platform {

namespace {

constexpr int kGuarded[] = {SIGINT, SIGTERM, SIGHUP};
constexpr size_t kCount = std::size(kGuarded);

volatile std::sig_atomic_t noted = 0;
struct sigaction earlier[kCount] {};

extern "C" void note(int signal) { noted = signal; }

// Puts back the earlier disposition of each signal in `handled` (bit i: the
// i-th of kGuarded).
void restore(unsigned handled) {
    for (size_t i = 0; i < kCount; ++i)
        if (handled & (1u << i)) ::sigaction(kGuarded[i], &earlier[i], nullptr);
}

} // namespace

InterruptionGuard::InterruptionGuard() {
    noted = 0;
    struct sigaction action {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    for (int signal : kGuarded) sigaddset(&action.sa_mask, signal);
    // Reads and writes go on after the handler: the work stops at its own points.
    action.sa_flags = SA_RESTART;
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
