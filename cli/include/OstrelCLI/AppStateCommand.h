// The two commands that wait for the running application: "app-state"
// (a snapshot of its live UI state) and "debug-web-eval" (a JavaScript
// expression evaluated in its web window). Both post a request and poll a
// file of the support directory's private "state" folder.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "OstrelCLI/CommandTable.h"

namespace ostrel {

struct AppStateCommand {
    AppStateCommand() = delete;
    static CommandNode node();
};

struct DebugWebEvalCommand {
    DebugWebEvalCommand() = delete;
    static CommandNode node();
};

namespace AppBridge {

// Seconds as the messages print them: the shortest form that reads back as
// the same number, with ".0" after a whole number ("3.0", "0.5", "120.0").
std::string secondsText(double seconds);

// Refuses a "state" folder that is a symbolic link or belongs to another
// user (CLIError.invalidInput naming it). With `create`, a missing folder
// is made with mode 0700 (and its parents as needed); without, a missing
// folder is fine.
void checkStateFolder(const std::string& stateFolder, bool create);

// Calls `attempt` right away and then every 0.05 s (a steady clock) until
// it gives a value or the deadline `timeout` seconds from now has passed;
// after a sleep that ends past the deadline it is not called again.
template <class T>
std::optional<T> poll(double timeout, const std::function<std::optional<T>()>& attempt);

void sleepPollInterval();
bool beforeDeadline(double startSteadySeconds, double timeout);
double steadySeconds();

template <class T>
std::optional<T> poll(double timeout, const std::function<std::optional<T>()>& attempt) {
    double start = steadySeconds();
    while (beforeDeadline(start, timeout)) {
        if (auto value = attempt()) return value;
        sleepPollInterval();
    }
    return std::nullopt;
}

} // namespace AppBridge

} // namespace ostrel
