// Work that must not die halfway through a batch of writes: while an
// InterruptionGuard lives, SIGINT and SIGTERM only note the signal, the work
// asks interrupted() at the points where it can stop cleanly and cleans up,
// and endIfInterrupted() then ends the process by that signal as it would
// have ended without the guard.
#pragma once

namespace ostrel::platform {

class InterruptionGuard {
public:
    InterruptionGuard();
    // Puts the earlier handlers back; a signal noted meanwhile is dropped.
    ~InterruptionGuard();
    InterruptionGuard(const InterruptionGuard&) = delete;
    InterruptionGuard& operator=(const InterruptionGuard&) = delete;

    // Puts the earlier handlers back and, when a signal was noted, raises it
    // again, which ends the process unless an earlier handler catches it.
    void endIfInterrupted();

private:
    bool active_ = true;
};

// Whether SIGINT or SIGTERM arrived while a guard lived. Always false with
// no guard, so code that asks may run anywhere.
bool interrupted();

} // namespace ostrel::platform
