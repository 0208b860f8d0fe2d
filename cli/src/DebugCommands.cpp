// Argument rules, notification objects and echo payloads of the six
// fire-and-forget debug commands, one table row each.
#include "OstrelCLI/DebugCommands.h"

#include <algorithm>
#include <cmath>

#include "OstrelCLI/AppStateCommand.h"
#include "OstrelCLI/CLIError.h"
#include "OstrelCLI/Envelopes.h"
#include "OstrelPlatform/NotificationCenter.h"
#include "OstrelPlatform/Paths.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

using platform::ArgumentDefinition;
using platform::Json;
using platform::ParsedArguments;
using ValueType = ArgumentDefinition::ValueType;

namespace {

// Checks one argument per command, posts it to the running app as a named notification, and echoes
// it in a success envelope. Each handler reads its argument, throws a CLIError if the value is not
// accepted, and otherwise hands it to post, so nothing is sent for a refused value. The accepted
// words live in lists that serve both the check and the error's advice. The node builders tie each
// handler to its command name, help text and default; they pass no validate function, so these
// checks run inside the handlers.
bool contains(const std::vector<std::string>& items, const std::string& value) {
    return std::find(items.begin(), items.end(), value) != items.end();
}

// "Unknown <what> '<value>'.", with the accepted values (and `note`) as the fix.
CLIError unknownValue(const std::string& what, const std::string& value, const std::vector<std::string>& accepted,
                      const std::string& note = "") {
    return CLIError::invalidInput("Unknown " + what + " '" + value + "'.",
                                  "Pass one of: " + platform::text::join(accepted, ", ") + note + ".");
}

// Posts "com.ostrel.app.<name>" and echoes the accepted argument.
void post(CommandIO& io, const CLIContext& context, const std::string& name, const std::string& object,
          const std::string& payloadKey, const Json& payloadValue) {
    // The notification goes out before the echo. Success therefore means the argument was accepted
    // and posted, not that an app received it or acted on it.
    platform::NotificationCenter::defaultCenter().post("com.ostrel.app." + name, object);
    Json data = Json::object();
    data[payloadKey] = payloadValue;
    emitSuccess(io, "ostrel-cli " + name, data, context.databaseURL);
}

void runForceScheduledEnd(const ParsedArguments& parsed, const CLIContext& context, CommandIO& io) {
    // The test below is written as !(seconds >= 0) because every comparison with NaN is false:
    // seconds < 0 would let NaN through, while this form refuses it. Zero passes.
    double seconds = parsed.floating("in");
    // Infinity is refused as well: it could be posted but never printed as JSON.
    if (!(seconds >= 0) || !std::isfinite(seconds)) {
        throw CLIError::invalidInput("--in must be zero or greater.",
                                     "Pass a non-negative number of seconds such as --in 120.");
    }
    // The app gets the seconds as text, since a notification's object is a string, while the
    // envelope keeps them as a number.
    post(io, context, "debug-force-scheduled-end", AppBridge::secondsText(seconds), "backdatedScheduledEndSeconds",
         seconds);
}

void runForceNotification(const ParsedArguments& parsed, const CLIContext& context, CommandIO& io) {
    const std::string& kind = parsed.string("kind");
    // The match is exact and case-sensitive: "grace" passes, "Grace" is refused with the full
    // list.
    if (!contains(DebugCommands::notificationKinds(), kind)) {
        throw unknownValue("notification kind", kind, DebugCommands::notificationKinds());
    }
    post(io, context, "debug-force-notification", kind, "kind", kind);
}

void runForceRecordingChip(const ParsedArguments& parsed, const CLIContext& context, CommandIO& io) {
    const std::string& state = parsed.string("state");
    if (!contains(DebugCommands::pillStates(), state)) {
        throw unknownValue("pill state", state, DebugCommands::pillStates());
    }
    post(io, context, "debug-force-recording-chip", state, "state", state);
}

void runSeedUpcoming(const ParsedArguments& parsed, const CLIContext& context, CommandIO& io) {
    const std::string& mode = parsed.string("mode");
    // With only two words the check is written out here instead of using a list. An empty mode is
    // refused as well.
    if (mode != "seed" && mode != "clear") {
        throw CLIError::invalidInput("Unknown mode '" + mode + "'.", "Pass 'seed' (default) or 'clear'.");
    }
    post(io, context, "debug-seed-upcoming", mode, "mode", mode);
}

void runCaptureWindow(const ParsedArguments& parsed, const CLIContext& context, CommandIO& io) {
    const std::string& path = parsed.string("path");
    // The length test must come first: for a shorter path, size() - 4 would wrap around to a huge
    // offset and compare would throw. The match is case-sensitive, so "/tmp/a.PNG" is refused
    // while "/tmp/a.png" passes.
    bool png = path.size() >= 4 && path.compare(path.size() - 4, 4, ".png") == 0;
    if (path.empty() || path[0] != '/' || !png) {
        throw CLIError::invalidInput("Path must be absolute and end in .png: '" + path + "'.",
                                     "Pass something like /tmp/ostrel-home.png.");
    }
    // The application writes the file the bytes typed name; the echo shows them repaired.
    post(io, context, "debug-capture-window", givenString(parsed, io, "path").value_or(path), "path", path);
}

void runRoute(const ParsedArguments& parsed, const CLIContext& context, CommandIO& io) {
    const std::string& route = parsed.string("route");
    // Only the head is compared, but the whole route is posted. "settings/general" passes on
    // "settings" and reaches the app with its tail unchecked, so a bad tail is not reported here.
    if (!contains(DebugCommands::routeHeads(), DebugCommands::routeHead(route))) {
        throw unknownValue("route", route, DebugCommands::routeHeads(), " (settings may carry /<group>)");
    }
    post(io, context, "debug-route", route, "route", route);
}

} // namespace

// Built on the first call and shared by reference afterwards. The order here is the order shown in
// the error's advice. The help text in forceNotificationNode spells out the same words by hand, so
// a new kind has to be added in both places.
const std::vector<std::string>& DebugCommands::notificationKinds() {
    static const std::vector<std::string> kinds{"upcoming", "arming",  "grace",   "clear",   "silent",
                                                "detected", "failed",  "missed",  "unsaved", "partial",
                                                "notes",    "consent", "limited", "still",   "ask"};
    return kinds;
}

// The help text in forceRecordingChipNode repeats these states and its default is one of them;
// renaming "recording" here alone would make the command refuse its own default.
const std::vector<std::string>& DebugCommands::pillStates() {
    static const std::vector<std::string> states{"recording", "writing", "ended", "idle"};
    return states;
}

// Holds first pieces only, never a full route such as "pill/open", because runRoute compares the
// result of routeHead with these entries.
const std::vector<std::string>& DebugCommands::routeHeads() {
    static const std::vector<std::string> heads{"recent", "meetings", "actions", "settings", "detail",
                                                "ask",    "search",   "pill",    "notch",    "stream",
                                                "home",   "answers",  "dark",    "light",    "system"};
    return heads;
}

std::string DebugCommands::routeHead(const std::string& route) {
    std::vector<std::string> pieces = platform::path::components(route);
    // A route without pieces is returned as it stands, which avoids calling front() on an empty
    // vector and leaves the refusal to the caller's list check.
    return pieces.empty() ? route : pieces.front();
}

// The command name is written again in runForceScheduledEnd, where it forms the notification name
// and the echoed command. Both copies must change together, here and in the other builders.
// Argument names are paired the same way: "in" is the key the handler reads.
CommandNode DebugCommands::forceScheduledEndNode() {
    return leafCommand("debug-force-scheduled-end",
                       "Force the running app's active meeting to fire its end-of-meeting countdown now (DEBUG builds "
                       "only).",
                       {ArgumentDefinition::option(
                           "in", "seconds", "Seconds to backdate the scheduled end (affects toast wording only).",
                           ValueType::floating, "0")},
                       runForceScheduledEnd);
}

// The default is an ordinary value that goes through the handler's check, so it must stay in
// notificationKinds.
CommandNode DebugCommands::forceNotificationNode() {
    return leafCommand("debug-force-notification", "Put a fixture notice on the pill (DEBUG builds only).",
                       {ArgumentDefinition::positional(
                           "kind", "kind",
                           "Which notice: upcoming | arming | grace | clear | silent | detected | failed | "
                           "missed | unsaved | partial | notes | consent | limited | still | ask",
                           ValueType::string, "upcoming")},
                       runForceNotification);
}

CommandNode DebugCommands::forceRecordingChipNode() {
    return leafCommand(
        "debug-force-recording-chip", "Put the pill in a recording state with no real capture (DEBUG builds only).",
        {ArgumentDefinition::positional("state", "state", "Pill state: recording | writing | ended | idle",
                                        ValueType::string, "recording")},
        runForceRecordingChip);
}

// The default "seed" must remain one of the two words runSeedUpcoming accepts.
CommandNode DebugCommands::seedUpcomingNode() {
    return leafCommand(
        "debug-seed-upcoming", "Seed (or clear) the Library 'Next up' agenda with fixture events (DEBUG builds only).",
        {ArgumentDefinition::positional("mode", "mode",
                                        "Pass 'clear' to drop the seed back to the real calendar feed; omit to seed.",
                                        ValueType::string, "seed")},
        runSeedUpcoming);
}

// No default is given, as there is no sensible place to write unasked. The rules on the leading
// slash and the ending are enforced by runCaptureWindow, not by this definition.
CommandNode DebugCommands::captureWindowNode() {
    return leafCommand(
        "debug-capture-window", "Write a PNG of the app's main window to a path (DEBUG builds only).",
        {ArgumentDefinition::positional("path", "path", "Absolute path of the PNG to write.").completingPaths()},
        runCaptureWindow);
}

// The forms listed here are guidance for the reader; the check itself uses routeHeads.
CommandNode DebugCommands::routeNode() {
    return leafCommand(
        "debug-route", "Put the running app on a surface by name (DEBUG builds only).",
        {ArgumentDefinition::positional("route", "route",
                                        "recent | meetings[/<folder>] | actions | settings[/<group>] | "
                                        "detail[/next|/<path>] | ask | search | pill/open | pill/close | "
                                        "pill/dock/<dock> | dark | light | system")},
        runRoute);
}

} // namespace ostrel
