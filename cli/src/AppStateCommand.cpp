// app-state and debug-web-eval. Replies come only through files, never as
// notifications; each run has its own request id, so runs never meet.
#include "OstrelCLI/AppStateCommand.h"

#include <chrono>
#include <cmath>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "OstrelCLI/CLIError.h"
#include "OstrelCLI/Envelopes.h"
#include "OstrelCore/AppState.h"
#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/Interruption.h"
#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/NotificationCenter.h"
#include "OstrelPlatform/Paths.h"
#include "OstrelPlatform/UUID.h"

namespace ostrel {

using platform::ArgumentDefinition;
using platform::Json;
using platform::ParsedArguments;
using ValueType = ArgumentDefinition::ValueType;

namespace AppBridge {

// Text made only of digits and minus signs gets ".0", so "3" is shown as "3.0", while "2.5"
// already has a point and stays.
std::string secondsText(double seconds) {
    std::string text = platform::formatJsonDouble(seconds);
    if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
    return text;
}

// The steady clock does not jump when the system time is changed, so a wait keeps its length. Its
// value means something only as a difference from another such reading.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The end itself is outside the wait: from a start of 100 with a timeout of 3, the answer is true
// at 102.9 and false at 103.
bool beforeDeadline(double startSteadySeconds, double timeout) {
    return steadySeconds() < startSteadySeconds + timeout;
}

void sleepPollInterval() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

// Accepts or refuses the folder through which requests and replies pass. Without create, a folder
// that can't be looked up is let through and nothing is made. With create, a missing folder is
// made first and then has to pass the same checks as one that was already there.
void checkStateFolder(const std::string& stateFolder, bool create) {
    struct stat info {};
    // lstat looks at the entry itself. stat would follow a symbolic link, and the link test below
    // could never match.
    if (::lstat(stateFolder.c_str(), &info) != 0) {
        if (!create) return;
        platform::files().createDirectories(platform::path::deletingLastComponent(stateFolder));
        // Another run may make the folder between the lookup and this call, so EEXIST is no
        // failure. Mode 0700 applies only to a folder made here; one that already exists keeps its
        // mode.
        if (::mkdir(stateFolder.c_str(), 0700) != 0 && errno != EEXIST) {
            throw platform::FileError(stateFolder, errno, "Could not create the folder '" + stateFolder + "'.");
        }
        // The first lookup failed and left no usable data in info. This one fills it with whatever
        // now stands at the path, whichever run made it.
        if (::lstat(stateFolder.c_str(), &info) != 0) {
            throw platform::FileError(stateFolder, errno, "Could not create the folder '" + stateFolder + "'.");
        }
    }
    const std::string fix =
        "Remove '" + stateFolder +
        "' so that a private folder can take its place, or pass --support-dir to a folder of your own.";
    if (S_ISLNK(info.st_mode)) {
        throw CLIError::invalidInput("The state folder '" + stateFolder + "' is a symbolic link.", fix);
    }
    if (info.st_uid != ::getuid()) {
        throw CLIError::invalidInput("The state folder '" + stateFolder + "' belongs to another user.", fix);
    }
}

} // namespace AppBridge

namespace {

// Infinity is refused too: a wait without end is no timeout.
void requireTimeout(double timeout, const char* fix) {
    // Written as a negation so that NaN, for which every comparison is false, is refused together
    // with zero and negative values.
    if (!(timeout > 0) || !std::isfinite(timeout)) {
        throw CLIError::invalidInput("--timeout must be greater than zero.", fix);
    }
}

// Cleanup must not replace the result or error of a command, so a failed removal is dropped.
// ScriptFile also calls this from its destructor, where an escaping exception would end the
// program.
void removeQuietly(const std::string& path) {
    try {
        platform::files().remove(path);
    } catch (const std::exception&) {
    }
}

void runAppState(const ParsedArguments& parsed, const CLIContext& context, CommandIO& io) {
    double timeout = parsed.floating("timeout");
    requireTimeout(timeout, "Pass a positive number such as --timeout 3.");
    // This command writes nothing into the folder itself, so it does not create it; a folder that
    // is there must still pass the checks.
    AppBridge::checkStateFolder(OstrelAppStateBus::stateDirectory(context.supportDirectory), false);

    std::string requestId = platform::randomUUID();
    std::string snapshotPath = OstrelAppStateBus::snapshotURL(context.supportDirectory, requestId);
    // Removal has to come before the post. Done afterwards, it could delete the answer the app has
    // just written.
    removeQuietly(snapshotPath);
    platform::NotificationCenter::defaultCenter().post(OstrelAppStateBus::requestNotification(), requestId);

    // A file that is missing, unreadable or not yet decodable counts as no answer so far, so a
    // partly written snapshot is simply tried again until the timeout.
    auto snapshot = AppBridge::poll<AppStateSnapshot>(timeout, [&]() -> std::optional<AppStateSnapshot> {
        platform::FileRead read = platform::files().readBytes(snapshotPath, platform::readBound::supportFile);
        if (!read.ok()) return std::nullopt;
        try {
            return AppStateSnapshot::decode(read.contents);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    });
    if (!snapshot) {
        throw CLIError::appUnreachable(
            "Ostrel did not answer the app-state request within " + AppBridge::secondsText(timeout) + "s.",
            "Launch Ostrel (a debug build enables the state bus automatically, or set enable_state_dump / "
            "OSTREL_STATE_DUMP=1), and pass --support-dir if it stores data outside the default location.");
    }
    // The snapshot is fully decoded in memory by now, so its file can go before the output is
    // written.
    removeQuietly(snapshotPath);
    emitSuccess(io, "ostrel-cli app-state", snapshot->toJson(), context.databaseURL);
}

// Removes the script on every way out of the command.
class ScriptFile {
public:
    // Takes over a file that has already been written. Copying is deleted because each copy would
    // remove the same path when it ends.
    explicit ScriptFile(std::string path) : path_(std::move(path)) {}
    ~ScriptFile() { removeQuietly(path_); }
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;

private:
    std::string path_;
};

void runWebEval(const ParsedArguments& parsed, const CLIContext& context, CommandIO& io) {
    double timeout = parsed.floating("timeout");
    requireTimeout(timeout, "Pass a positive number such as --timeout 5.");

    std::string requestId = platform::randomUUID();
    std::string stateFolder = OstrelAppStateBus::stateDirectory(context.supportDirectory);
    // The script is written into this folder, so it must exist and have passed the checks before
    // the write.
    AppBridge::checkStateFolder(stateFolder, true);
    // The notification carries only the request id, so the names of both the script and the reply
    // are built from it.
    std::string scriptPath = platform::path::join(stateFolder, "web-eval-" + requestId + ".js");
    std::string replyPath = platform::path::join(stateFolder, "web-eval-" + requestId + ".json");

    // A stop signal from here on only ends the wait: the script is removed
    // first, then the run ends by that signal. One the caller left ignored
    // stays ignored.
    platform::InterruptionGuard guard;
    // Declared outside the block so that it outlives the ScriptFile. The block must close before
    // endIfInterrupted, because ending by a signal runs no destructors and would leave the script
    // behind.
    std::optional<Json> reply;
    {
        platform::files().writeAtomicallyWithPermissions(scriptPath, parsed.string("script"), 0600);
        ScriptFile script(scriptPath);
        // Posted only once the script is complete on disk, since the app may react at once.
        platform::NotificationCenter::defaultCenter().post("com.ostrel.app.debug-web-eval", requestId);
        reply = AppBridge::poll<Json>(timeout, [&]() -> std::optional<Json> {
            // A null Json is still a value, so it ends the wait, whereas nullopt would keep it
            // going. It is never read as a reply, because endIfInterrupted ends the run first.
            if (platform::interrupted()) return Json();
            platform::FileRead read = platform::files().readBytes(replyPath, platform::readBound::supportFile);
            if (!read.ok()) return std::nullopt;
            auto value = platform::tryParseJson(read.contents);
            if (!value || !value->is_object()) return std::nullopt;
            return value;
        });
    }
    // Comes before the timeout test, so a stopped run ends by its signal and is not reported as an
    // unreachable app.
    guard.endIfInterrupted();
    if (!reply) {
        throw CLIError::appUnreachable(
            "Ostrel did not answer the web-eval request within " + AppBridge::secondsText(timeout) + "s.",
            "Run a DEBUG build (bash scripts/build_native_app.sh debug), and pass --support-dir if it stores data "
            "outside the default location.");
    }
    removeQuietly(replyPath);

    const Json* ok = platform::json::member(*reply, "ok");
    // Only the boolean true means success; a missing "ok", the number 1 or the text "true" all
    // lead to the error below.
    if (ok != nullptr && ok->is_boolean() && ok->get<bool>()) {
        const Json* json = platform::json::member(*reply, "json");
        Json data = Json::object();
        // The result stays JSON text inside a string and is not parsed into the envelope: an array
        // is printed as "[1,2]". Without such a string the text "null" stands in.
        data["json"] = (json != nullptr && json->is_string()) ? json->get<std::string>() : std::string("null");
        emitSuccess(io, "ostrel-cli debug-web-eval", data, context.databaseURL);
        return;
    }
    const Json* error = platform::json::member(*reply, "error");
    std::string thrown = (error != nullptr && error->is_string()) ? error->get<std::string>() : "unknown error";
    // A script that throws counts as invalid input and exits with status 4, while a missing answer
    // exits with 7, so callers can tell the two apart.
    throw CLIError::invalidInput("The page threw: " + thrown,
                                 "Check the expression in the page's Web Inspector (DEBUG builds are inspectable).");
}

} // namespace

CommandNode AppStateCommand::node() {
    return leafCommand(
        "app-state", "Dump the running app's live UI state.",
        {ArgumentDefinition::option("timeout", "seconds", "Seconds to wait for the running app to answer.",
                                    ValueType::floating, "3")},
        runAppState);
}

CommandNode DebugWebEvalCommand::node() {
    return leafCommand(
        "debug-web-eval",
        "Evaluate JavaScript in the running app's React window and print the result (DEBUG builds only).",
        {ArgumentDefinition::option("timeout", "seconds", "Seconds to wait for the running app to answer.",
                                    ValueType::floating, "5"),
         ArgumentDefinition::positional("script", "script",
                                        "A JavaScript expression; it may await. Its value comes back as JSON.")},
        runWebEval);
}

} // namespace ostrel
