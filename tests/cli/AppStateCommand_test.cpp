// Tests of app-state and the debug commands through the built program,
// against the fake application on a private session bus: snapshots read
// after a half-written first try, web-eval replies, timeouts, the private
// state folder, argument tables and the posted notifications.
#include "OstrelCLI/AppStateCommand.h"

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "CLITestSupport.h"
#include "OstrelCLI/DebugCommands.h"

namespace {

using ostrel::testing::CLIHome;
using ostrel::testing::FakeApp;
using ostrel::testing::PrivateSessionBus;
namespace fs = std::filesystem;

// GTEST_SKIP returns from the function it is written in, so this has to be a macro placed directly
// in a test body. From a helper function it would leave only the helper, and the test would carry
// on without a bus.
#define REQUIRE_BUS(bus)                                                                                               \
    if (!(bus).available()) GTEST_SKIP() << "dbus-daemon is not installed"

// Gives the sorted names, without their folder, of the entries directly inside. A folder that does
// not exist gives the same empty list as an empty one, so a test that must tell the two apart
// checks fs::exists itself. The sort is needed because directory_iterator promises no order.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The same text form shows up in what users and the application see: "within 3.0s" in the timeout
// messages and "=120.0" in a posted payload. 0.1 must stay "0.1", with no digits of its binary
// rounding.
TEST(AppBridge, SecondsTextHasAFractionForWholeNumbers) {
    EXPECT_EQ(ostrel::AppBridge::secondsText(3), "3.0");
    EXPECT_EQ(ostrel::AppBridge::secondsText(0.5), "0.5");
    EXPECT_EQ(ostrel::AppBridge::secondsText(120), "120.0");
    EXPECT_EQ(ostrel::AppBridge::secondsText(0.1), "0.1");
}

// The fake application is started before the command runs, since nothing else here would answer
// the request. The test then checks both ends: the envelope the command prints and the request the
// application logged.
TEST(AppStateCommand, ReadsTheSnapshotOnceComplete) {
    PrivateSessionBus bus;
    REQUIRE_BUS(bus);
    CLIHome home;
    FakeApp app(bus.address(), home.supportDir(), home.path(""));
    auto run = home.run({"app-state"}, "", {}, bus.address());
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_EQ(run.err, "");
    auto envelope = run.envelope();
    EXPECT_EQ(envelope["command"], "ostrel-cli app-state");
    auto data = envelope["data"];
    EXPECT_EQ(data["appVersion"], "1.2.3");
    EXPECT_EQ(data["transcriptCount"], 12);
    EXPECT_EQ(data["pill"], nlohmann::json({{"state", "idle"}}));
    EXPECT_FALSE(data.contains("activeMeetingTitle")) << "null optionals are left out";
    EXPECT_FALSE(data.contains("toast"));
    EXPECT_FALSE(data.contains("scheduledEnd")) << "missing optionals are left out";
    EXPECT_FALSE(data.contains("unknownKey"));
    EXPECT_EQ(filesIn(home.supportDir() + "/state"), std::vector<std::string>{}) << "the snapshot is removed";

    // A log line is the notification's name, a tab, then "=" and the payload. The rfind call with
    // position 0 compares at the start of the line only, so it works as a "starts with" test.
    auto lines = app.log(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("com.ostrel.app.state-request\t=", 0), 0u);
    // The payload begins after the first "=". Its length is pinned but not its content.
    std::string id = lines[0].substr(lines[0].find('=') + 1);
    EXPECT_EQ(id.size(), 36u) << id;
}

// Covers two ways to reach the same status 7: nobody there to answer, and an answer that cannot be
// decoded. The first half needs no bus and stands before REQUIRE_BUS, so it is checked even where
// dbus-daemon is missing.
TEST(AppStateCommand, NoAnswerAndUndecodableSnapshotsTimeOut) {
    CLIHome home;
    auto started = std::chrono::steady_clock::now();
    auto nobody = home.run({"app-state"});
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(nobody.status, 7);
    EXPECT_EQ(nobody.envelope()["error"]["message"], "Ostrel did not answer the app-state request within 3.0s.");
    // The run passes no --timeout, so this measures the default of 3.0 seconds. The lower bound
    // proves that the command really waited; the upper one leaves room for starting the program on
    // a slow machine.
    EXPECT_GE(waited, 2.9);
    EXPECT_LT(waited, 6.0);

    PrivateSessionBus bus;
    REQUIRE_BUS(bus);
    FakeApp app(bus.address(), home.supportDir(), home.path(""), "broken");
    auto broken = home.run({"app-state", "--timeout", "0.5"}, "", {}, bus.address());
    EXPECT_EQ(broken.status, 7);
    EXPECT_EQ(broken.envelope()["error"]["message"], "Ostrel did not answer the app-state request within 0.5s.");
    // Reading a snapshot successfully removes it, as the test above shows. Here the file count of
    // one shows that an undecodable file is neither taken for an answer nor cleaned up at the
    // timeout.
    EXPECT_EQ(filesIn(home.supportDir() + "/state").size(), 1u) << "a snapshot that never decoded stays";
}

// The application runs here as a witness: a request posted before the argument was checked would
// appear in its log.
TEST(AppStateCommand, TimeoutsMustBeFinitePositiveNumbers) {
    PrivateSessionBus bus;
    REQUIRE_BUS(bus);
    CLIHome home;
    FakeApp app(bus.address(), home.supportDir(), home.path(""), "silent");
    struct Row {
        std::vector<std::string> arguments;
        const char* fix;
    };
    // NaN and infinity need their own rows because a plain "value <= 0" check lets both through:
    // every ordered comparison with NaN is false, and infinity is greater than zero. The suggested
    // fix differs by command, 3 for app-state and 5 for debug-web-eval.
    const Row rows[] = {
        {{"app-state", "--timeout", "0"}, "Pass a positive number such as --timeout 3."},
        {{"app-state", "--timeout=-1"}, "Pass a positive number such as --timeout 3."},
        {{"app-state", "--timeout", "nan"}, "Pass a positive number such as --timeout 3."},
        {{"app-state", "--timeout", "inf"}, "Pass a positive number such as --timeout 3."},
        {{"debug-web-eval", "1", "--timeout", "0"}, "Pass a positive number such as --timeout 5."},
        {{"debug-web-eval", "1", "--timeout", "infinity"}, "Pass a positive number such as --timeout 5."},
    };
    for (const auto& row : rows) {
        auto run = home.run(row.arguments, "", {}, bus.address());
        EXPECT_EQ(run.status, 4) << row.arguments.back();
        EXPECT_EQ(run.envelope()["error"]["message"], "--timeout must be greater than zero.");
        EXPECT_EQ(run.envelope()["error"]["fix"], row.fix);
    }
    EXPECT_EQ(app.log().size(), 0u) << "nothing posted";
    // The home is fresh, so a missing state folder shows that the timeout is refused before the
    // command prepares any files.
    EXPECT_FALSE(fs::exists(home.supportDir() + "/state")) << "nothing created";
}

TEST(DebugWebEvalCommand, RepliesOfThePage) {
    PrivateSessionBus bus;
    REQUIRE_BUS(bus);
    CLIHome home;
    FakeApp app(bus.address(), home.supportDir(), home.path(""));
    // Each row sets exactly one of json and message and leaves the other null; the loop picks the
    // success or failure checks by whether json is null.
    struct Row {
        const char* script;
        int status;
        const char* json;    // success: data.json
        const char* message; // failure: error.message
    };
    // The json column is text, not a parsed value. For "no-json" the expected data is {"json":
    // "null"}, a string of four letters rather than a JSON null. The last two rows share the
    // fallback wording "unknown error".
    const Row rows[] = {
        {"document.title", 0, "{\"title\": \"document.title\"}", nullptr},
        {"no-json", 0, "null", nullptr},
        {"throw:TypeError: x is undefined", 4, nullptr, "The page threw: TypeError: x is undefined"},
        {"throw-nothing", 4, nullptr, "The page threw: unknown error"},
        {"ok-string", 4, nullptr, "The page threw: unknown error"},
    };
    for (const auto& row : rows) {
        auto run = home.run({"debug-web-eval", row.script}, "", {}, bus.address());
        ASSERT_EQ(run.status, row.status) << row.script << run.err << run.out;
        auto envelope = run.envelope();
        if (row.json != nullptr) {
            EXPECT_EQ(envelope["command"], "ostrel-cli debug-web-eval");
            EXPECT_EQ(envelope["data"], nlohmann::json({{"json", row.json}})) << row.script;
        } else {
            EXPECT_EQ(envelope["error"]["message"], row.message) << row.script;
            EXPECT_EQ(envelope["error"]["fix"],
                      "Check the expression in the page's Web Inspector (DEBUG builds are inspectable).");
        }
        // Checked after successes and failures alike: a reply that reports a page error is still
        // consumed, and neither it nor the script is left behind.
        EXPECT_EQ(filesIn(home.supportDir() + "/state"), std::vector<std::string>{}) << row.script;
    }
    int scripts = 0;
    for (const auto& line : app.log()) {
        if (line.rfind("script-mode", 0) == 0) {
            EXPECT_EQ(line, "script-mode 600") << "only the owner may read the script";
            ++scripts;
        }
    }
    // One line for each of the five rows. Without this count the mode check above would pass
    // unnoticed if the log held no script-mode lines at all.
    EXPECT_EQ(scripts, 5);
    struct stat info {};
    ASSERT_EQ(::stat((home.supportDir() + "/state").c_str(), &info), 0);
    // st_mode also holds the file type, so the mask keeps just the permission bits. 0700 gives the
    // owner full access and everybody else none.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A reply of the wrong shape counts as no reply, so the command ends with the timeout status 7
    // and not with the page-error status 4. The short timeout keeps the test quick.
    auto array = home.run({"debug-web-eval", "array", "--timeout", "0.4"}, "", {}, bus.address());
    EXPECT_EQ(array.status, 7) << "an array reply is never accepted";
    EXPECT_EQ(array.envelope()["error"]["message"], "Ostrel did not answer the web-eval request within 0.4s.");
    auto left = filesIn(home.supportDir() + "/state");
    ASSERT_EQ(left.size(), 1u);
    // The size check before this guards left[0]. The name must have at least five characters, or
    // the unsigned subtraction would wrap and substr would throw.
    EXPECT_EQ(left[0].substr(left[0].size() - 5), ".json") << "the script is gone, the unread reply stays";
}

// Both commands use the state folder, so both must refuse it. Status 4 instead of 7 shows that
// they stop at the folder check and do not go on to wait for an answer.
TEST(DebugWebEvalCommand, RefusesAStateFolderThatIsALinkOrNotOurs) {
    CLIHome home;
    fs::create_directories(home.supportDir());
    fs::create_directories(home.path("elsewhere"));
    fs::create_directory_symlink(home.path("elsewhere"), home.supportDir() + "/state");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"debug-web-eval", "1", "--timeout", "0.2"},
          std::vector<std::string>{"app-state", "--timeout", "0.2"}}) {
        auto run = home.run(arguments);
        EXPECT_EQ(run.status, 4) << arguments[0];
        EXPECT_EQ(run.envelope()["error"]["message"],
                  "The state folder '" + home.supportDir() + "/state' is a symbolic link.");
        EXPECT_TRUE(run.envelope()["error"].contains("fix"));
    }
    // Lists the link's target, where a file written through the link would have landed.
    EXPECT_EQ(filesIn(home.path("elsewhere")), std::vector<std::string>{}) << "no script written through the link";
}

TEST(DebugCommands, RouteHeads) {
    struct Row {
        const char* route;
        bool accepted;
    };
    // Only the head of a route decides: "pill/dock/left" passes by "pill", while "nowhere/recent"
    // fails although its second part is a known head. A leading slash is tolerated, case matters,
    // and "" and "//" yield no known head.
    const Row rows[] = {
        {"recent", true},
        {"meetings/Clients", true},
        {"detail/next", true},
        {"/recent", true},
        {"settings/after", true},
        {"notch", true},
        {"stream", true},
        {"home", true},
        {"answers", true},
        {"system", true},
        {"Recent", false},
        {"", false},
        {"//", false},
        {"pill/dock/left", true},
        {"nowhere/recent", false},
    };
    for (const auto& row : rows) {
        bool accepted = false;
        for (const auto& head : ostrel::DebugCommands::routeHeads()) {
            accepted = accepted || head == ostrel::DebugCommands::routeHead(row.route);
        }
        EXPECT_EQ(accepted, row.accepted) << row.route;
    }
    // The refusal messages in the next test spell out both lists in full, so adding a kind or a
    // head means changing these counts and those texts together.
    EXPECT_EQ(ostrel::DebugCommands::notificationKinds().size(), 15u);
    EXPECT_EQ(ostrel::DebugCommands::routeHeads().size(), 15u);
}

TEST(DebugCommands, FireAndForgetPayloadsAndNotifications) {
    PrivateSessionBus bus;
    REQUIRE_BUS(bus);
    CLIHome home;
    FakeApp app(bus.address(), home.supportDir(), home.path(""), "silent");
    struct Row {
        std::vector<std::string> arguments;
        nlohmann::json data;
        std::string posted; // the log line
    };
    // Rows without a value pin the defaults: 0 seconds, "upcoming", "recording" and "seed". The
    // envelope carries seconds as a JSON number, which compares by value, while the posted text
    // must be exactly "120.0". The capture row names a folder that does not exist, and the command
    // still succeeds.
    const std::vector<Row> rows = {
        {{"debug-force-scheduled-end"},
         {{"backdatedScheduledEndSeconds", 0}},
         "com.ostrel.app.debug-force-scheduled-end\t=0.0"},
        {{"debug-force-scheduled-end", "--in", "120"},
         {{"backdatedScheduledEndSeconds", 120}},
         "com.ostrel.app.debug-force-scheduled-end\t=120.0"},
        {{"debug-force-scheduled-end", "--in", "1.5"},
         {{"backdatedScheduledEndSeconds", 1.5}},
         "com.ostrel.app.debug-force-scheduled-end\t=1.5"},
        {{"debug-force-notification"}, {{"kind", "upcoming"}}, "com.ostrel.app.debug-force-notification\t=upcoming"},
        {{"debug-force-notification", "ask"}, {{"kind", "ask"}}, "com.ostrel.app.debug-force-notification\t=ask"},
        {{"debug-force-recording-chip"},
         {{"state", "recording"}},
         "com.ostrel.app.debug-force-recording-chip\t=recording"},
        {{"debug-seed-upcoming"}, {{"mode", "seed"}}, "com.ostrel.app.debug-seed-upcoming\t=seed"},
        {{"debug-seed-upcoming", "clear"}, {{"mode", "clear"}}, "com.ostrel.app.debug-seed-upcoming\t=clear"},
        {{"debug-capture-window", "/nonexistent/dir/shot.png"},
         {{"path", "/nonexistent/dir/shot.png"}},
         "com.ostrel.app.debug-capture-window\t=/nonexistent/dir/shot.png"},
        {{"debug-route", "settings/after"},
         {{"route", "settings/after"}},
         "com.ostrel.app.debug-route\t=settings/after"},
        {{"debug-route", "notch"}, {{"route", "notch"}}, "com.ostrel.app.debug-route\t=notch"},
    };
    for (const auto& row : rows) {
        auto run = home.run(row.arguments, "", {}, bus.address());
        ASSERT_EQ(run.status, 0) << row.arguments[0] << run.err;
        auto envelope = run.envelope();
        EXPECT_EQ(envelope["command"], "ostrel-cli " + row.arguments[0]);
        EXPECT_EQ(envelope["data"], row.data) << row.arguments[0];
        EXPECT_EQ(envelope["meta"]["dbPath"], home.supportDir() + "/ostrel.db");
    }
    // The runs follow one another, so line i of the log belongs to row i. The size assertion must
    // come first, as it keeps lines[i] within range.
    auto lines = app.log(rows.size());
    ASSERT_EQ(lines.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(lines[i], rows[i].posted);

    struct Refused {
        std::vector<std::string> arguments;
        std::string message;
        std::string fix;
    };
    // Zero is valid for --in, unlike --timeout, so the refused values are negative, infinite or
    // NaN. "Upcoming", "/tmp/shot.PNG" and "Recent" show that kinds, the file extension and routes
    // are matched with case.
    const std::vector<Refused> refused = {
        {{"debug-force-scheduled-end", "--in=-5"},
         "--in must be zero or greater.",
         "Pass a non-negative number of seconds such as --in 120."},
        {{"debug-force-scheduled-end", "--in", "inf"},
         "--in must be zero or greater.",
         "Pass a non-negative number of seconds such as --in 120."},
        {{"debug-force-scheduled-end", "--in", "nan"},
         "--in must be zero or greater.",
         "Pass a non-negative number of seconds such as --in 120."},
        {{"debug-force-notification", "Upcoming"},
         "Unknown notification kind 'Upcoming'.",
         "Pass one of: upcoming, arming, grace, clear, silent, detected, failed, missed, unsaved, partial, notes, "
         "consent, limited, still, ask."},
        {{"debug-force-recording-chip", "paused"},
         "Unknown pill state 'paused'.",
         "Pass one of: recording, writing, ended, idle."},
        {{"debug-seed-upcoming", "reset"}, "Unknown mode 'reset'.", "Pass 'seed' (default) or 'clear'."},
        {{"debug-capture-window", "shot.png"},
         "Path must be absolute and end in .png: 'shot.png'.",
         "Pass something like /tmp/ostrel-home.png."},
        {{"debug-capture-window", "/tmp/shot.PNG"},
         "Path must be absolute and end in .png: '/tmp/shot.PNG'.",
         "Pass something like /tmp/ostrel-home.png."},
        {{"debug-route", "Recent"},
         "Unknown route 'Recent'.",
         "Pass one of: recent, meetings, actions, settings, detail, ask, search, pill, notch, stream, home, answers, "
         "dark, light, system (settings may carry /<group>)."},
    };
    for (const auto& row : refused) {
        auto run = home.run(row.arguments, "", {}, bus.address());
        EXPECT_EQ(run.status, 4) << row.arguments.back();
        EXPECT_EQ(run.envelope()["error"]["message"], row.message);
        EXPECT_EQ(run.envelope()["error"]["fix"], row.fix);
    }
    // The log still holds the lines of the accepted runs, so the expected count is their eleven
    // and not zero.
    EXPECT_EQ(app.log().size(), rows.size()) << "refused arguments post nothing";
}

} // namespace
