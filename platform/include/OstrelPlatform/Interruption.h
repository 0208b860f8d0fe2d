// Work that must not die halfway through a batch of writes: while an
// InterruptionGuard lives, SIGINT, SIGTERM and SIGHUP only note the signal,
// the work asks interrupted() at the points where it can stop cleanly and
// cleans up, and endIfInterrupted() then ends the process by that signal as
// it would have ended without the guard.
//
// A signal the process inherited as ignored (a background job of a script,
// nohup, trap '' TERM) is left ignored: the guard never takes it over, so it
// neither stops the work nor ends the process.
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
    // again (unblocked), which ends the process by that signal. Should the
    // process outlive that (an earlier handler of the caller's caught it),
    // it ends with exit status 128 plus the signal's number, without running
    // exit handlers: a run stopped by a signal never ends as a success.
    // Returns only when no signal was noted.
    void endIfInterrupted();

    // Whether the guard took `signal` over: false for a signal that was
    // ignored when the guard began, and for one it does not handle.
    bool handles(int signal) const;

private:
    bool active_ = true;
    unsigned handled_ = 0; // bit i: the i-th of the guarded signals
};

// Whether a guarded signal arrived while a guard lived. Always false with
// no guard, so code that asks may run anywhere.
bool interrupted();

// The number of the signal that interrupted() reports; 0 when none.
int interruptingSignal();

} // namespace ostrel::platform
