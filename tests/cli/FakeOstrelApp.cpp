// A stand-in for the running desktop application, for the command-line
// tests: it listens on the session bus for our notifications, logs each one,
// and answers app-state and web-eval requests through the "state" folder the
// way the application does (first half a file, then the whole one).
//
// Usage: fake-ostrel-app <support-dir> <log-file> <ready-file> [mode]
// mode "answer" (default), "broken" (a snapshot that never decodes) or
// "silent" (logs only).
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include <gio/gio.h>
#include <glib-unix.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// main fills these three before it subscribes, and the callbacks read them from the main loop on
// the same thread, so they need no lock.
std::string supportDir;
std::string logFile;
// Only "broken" and "silent" are compared against; another word behaves like "answer".
std::string mode = "answer";

// The file is opened and closed for each line, so a line is in the log by the time the call
// returns and a test can poll for it.
void appendLog(const std::string& line) {
    std::ofstream out(logFile, std::ios::app);
    out << line << "\n";
}

// Written in two steps with a pause between, so a reader can catch the half.
void writeInTwoSteps(const std::string& path, const std::string& contents) {
    {
        // The half goes out under the final name: of the 13 characters of {"ok": false} the first
        // 6, {"ok":, which do not parse. The inner block closes the stream, so the half is on view
        // before the pause.
        std::ofstream out(path, std::ios::trunc);
        out << contents.substr(0, contents.size() / 2);
    }
    // 150 milliseconds, during which the main loop stands still and further notifications wait.
    g_usleep(150 * 1000);
    std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << contents;
    }
    // A rename within one folder replaces the file in a single step, so a reader finds the half or
    // the whole, nothing in between. The stream must be closed first, or the end of the text could
    // still be in its buffer.
    std::rename(temporary.c_str(), path.c_str());
}

// A file that cannot be opened reads as an empty string.
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char* const snapshot =
    "{\"schemaVersion\": 1, \"generatedAt\": \"2026-12-15T10:00:00Z\", \"appVersion\": \"1.2.3\", "
    "\"bundlePath\": \"/Applications/Ostrel.app\", \"recordingState\": \"idle\", \"activeMeetingTitle\": null, "
    "\"liveTranscriptEnabled\": true, \"appearance\": \"dark\", \"outputBasePath\": \"/Users/me/Documents/Ostrel\", "
    "\"transcriptCount\": 12, \"route\": \"recent\", \"toast\": null, \"finishingCount\": 0, "
    "\"pill\": {\"state\": \"idle\"}, \"unknownKey\": 5}";

// Well-formed JSON with two of the snapshot's keys: unlike the half file it parses, and what it
// lacks is the other keys.
const char* const brokenSnapshot = "{\"schemaVersion\": 1, \"generatedAt\": \"2026-12-15T10:00:00Z\"}";

void answerStateRequest(const std::string& id) {
    std::string folder = supportDir + "/state";
    // An existing folder is no error and keeps its mode; 0700 applies to folders created here.
    g_mkdir_with_parents(folder.c_str(), 0700);
    std::string path = folder + "/state-" + id + ".json";
    if (mode == "broken") {
        std::ofstream(path, std::ios::trunc) << brokenSnapshot;
    } else {
        writeInTwoSteps(path, snapshot);
    }
}

// The script decides the reply, so one fake serves every case.
void answerWebEval(const std::string& id) {
    std::string folder = supportDir + "/state";
    std::string script = readAll(folder + "/web-eval-" + id + ".js");
    struct stat info {};
    // Logged before the reply is written, so whoever has the reply can already find this line. A
    // script with mode 0600 gives "script-mode 600"; the mask drops the file type bits.
    if (::stat((folder + "/web-eval-" + id + ".js").c_str(), &info) == 0) {
        char line[64];
        std::snprintf(line, sizeof line, "script-mode %o", static_cast<unsigned>(info.st_mode & 0777));
        appendLog(line);
    }
    std::string reply;
    // "throw:boom" becomes an error of "boom". The script's text enters the JSON as it stands, so
    // a test's script must hold no quote or backslash.
    if (script.rfind("throw:", 0) == 0) {
        reply = "{\"ok\": false, \"error\": \"" + script.substr(6) + "\"}";
    } else if (script == "throw-nothing") {
        reply = "{\"ok\": false}";
    } else if (script == "ok-string") {
        // From here on come replies of the wrong shape: "ok" as a string, "json" left out, and the
        // object wrapped in an array.
        reply = "{\"ok\": \"true\", \"json\": \"1\"}";
    } else if (script == "no-json") {
        reply = "{\"ok\": true}";
    } else if (script == "array") {
        reply = "[{\"ok\": true, \"json\": \"1\"}]";
    } else {
        // The value of "json" is a string that holds JSON itself, hence the doubled escapes: the
        // script Hi yields {"title": "Hi"} after a second decoding.
        reply = "{\"ok\": true, \"json\": \"{\\\"title\\\": \\\"" + script + "\\\"}\", \"extra\": 1}";
    }
    writeInTwoSteps(folder + "/web-eval-" + id + ".json", reply);
}

void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
              gpointer) {
    const gchar* name = nullptr;
    GVariantIter* objects = nullptr;
    // "&s" lends a pointer into parameters, which must not be freed, while "as" hands over a new
    // iterator, which is freed below.
    g_variant_get(parameters, "(&sas)", &name, &objects);
    std::string object = "-";
    const gchar* item = nullptr;
    // The array serves as an optional value: empty logs "-", and a first item abc logs "=abc". The
    // equals sign keeps an item that is itself "-" apart from none.
    if (g_variant_iter_next(objects, "&s", &item)) object = std::string("=") + item;
    g_variant_iter_free(objects);
    std::string notification = name;
    appendLog(notification + "\t" + object);

    // Comes after the log line, so silent mode still records each notification. Without an object
    // there is no id to name a reply file by.
    if (mode == "silent" || object == "-") return;
    std::string id = object.substr(1);
    if (notification == "com.ostrel.app.state-request") answerStateRequest(id);
    if (notification == "com.ostrel.app.debug-web-eval") answerWebEval(id);
}

// GLib calls this from the main loop, not inside the signal handler, so ending the loop here is
// allowed.
gboolean quit(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: fake-ostrel-app <support-dir> <log-file> <ready-file> [mode]\n", stderr);
        return 2;
    }
    supportDir = argv[1];
    logFile = argv[2];
    if (argc > 4) mode = argv[4];

    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr) return 3;
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection == nullptr) {
        std::fprintf(stderr, "fake-ostrel-app: %s\n", error->message);
        return 4;
    }
    // The null sender and null first argument leave the match open to notifications of every
    // sender and name; onSignal picks by name.
    g_dbus_connection_signal_subscribe(connection, nullptr, "com.ostrel.DistributedNotifications", "Posted",
                                       "/com/ostrel/Notifications", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onSignal,
                                       nullptr, nullptr);
    // A round trip to the bus: once it answers, the match rule is in place.
    GVariant* reply =
        g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "GetId", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
    // The temporary stream closes with the statement, so the line is written before the loop
    // starts. A notification that arrives in between is queued and handled once the loop runs.
    std::ofstream(argv[3]) << "ready\n";

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // Until this is in place, SIGTERM ends the process at once, without the cleanup below.
    g_unix_signal_add(SIGTERM, quit, loop);
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    g_object_unref(connection);
    return 0;
}
