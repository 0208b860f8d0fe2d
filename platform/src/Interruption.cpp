// One guard at a time holds the handlers; the handler only stores the
// signal's number, which is all a signal handler may safely do here.
#include "OstrelPlatform/Interruption.h"

#include <csignal>

#include <signal.h>

namespace ostrel::platform {

namespace {

volatile std::sig_atomic_t noted = 0;
struct sigaction earlierInt {};
struct sigaction earlierTerm {};

extern "C" void note(int signal) { noted = signal; }

void restore() {
    ::sigaction(SIGINT, &earlierInt, nullptr);
    ::sigaction(SIGTERM, &earlierTerm, nullptr);
}

} // namespace

InterruptionGuard::InterruptionGuard() {
    noted = 0;
    struct sigaction action {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    // Reads and writes go on after the handler: the work stops at its own points.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &earlierInt);
    ::sigaction(SIGTERM, &action, &earlierTerm);
}

InterruptionGuard::~InterruptionGuard() {
    if (active_) restore();
    noted = 0;
}

void InterruptionGuard::endIfInterrupted() {
    if (!active_) return;
    restore();
    active_ = false;
    const int signal = noted;
    noted = 0;
    if (signal != 0) std::raise(signal);
}

bool interrupted() { return noted != 0; }

} // namespace ostrel::platform
