// Both programs against another side that never lets go, through the built
// programs: a session bus that accepts and never answers, an activity lock or
// the support folder held by another process, and a stop signal while
// debug-web-eval waits. Each row beside its neighbour that works without the
// obstacle, so a run that refuses everything cannot pass. Every run is killed
// at a limit far past its bound, so a regression fails instead of hanging.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "CLITestSupport.h"
#include "HeldLock.h"
#include "OstrelCore/DictationStore.h"
#include "OstrelPlatform/Time.h"

namespace ostrel::bounded_waits {
namespace {

using ostrel::testing::CLIHome;
using ostrel::testing::HeldLock;
using ostrel::testing::ProgramRun;
using ostrel::testing::SilentBus;
namespace fs = std::filesystem;

// Runs the built programs once per table row, each in a home of its own, with the row's obstacle
// put up before the program starts. The elapsed time, the exit status or ending signal and, where
// the row asks for it, the JSON envelope are compared with the row's values. The row's check then
// looks at what the run left: replies, warnings and files. Rows with a stop signal also hand
// runProgram a callback that it asks repeatedly while the program runs, and that sends the signal
// once.
std::vector<std::string> namesIn(const std::string& folder, const std::string& prefix = "") {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code form gives an empty range for a missing folder instead of throwing. The state
    // folder needs this: Scene does not create it, and it is listed while the program is still
    // starting.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::string name = entry.path().filename().string();
        // A match is accepted only at position 0, so this is a starts-with test; the default empty
        // prefix lets every name through.
        if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// What stands in the run's way.
enum class Obstacle { none, silentBus, countLock, feedLock, heldFolder };

// Everything one row runs in: a home with a support folder, a database with
// one meeting, notes to store, a transcripts folder with one transcript.
struct Scene {
    // Must stay the first member: members are initialised in declaration order, and the three
    // paths below are built from it.
    CLIHome home;
    std::string db = home.path("data/ostrel.db");
    std::string state = home.supportDir() + "/state";
    std::string transcripts = home.path("transcripts");

    Scene() {
        fs::create_directories(home.supportDir());
        fs::create_directories(home.path("data"));
        DictationStore store(db);
        store.migrateIfNeeded();
        const platform::Instant start{1765800000};
        // The first meeting in a new database, which the update-notes rows address as "1". Its
        // notes differ from n.md, so a run that stored nothing shows up in notesStored.
        store.insertMeeting("Kickoff", std::nullopt, start, start.advanced(1800), "Me: hello", "old notes",
                            std::nullopt, std::nullopt);
        // The unnamed stream is closed at the end of the statement, so the text is on disk before
        // a program reads it.
        std::ofstream(home.path("n.md")) << "# New notes\n";
        fs::create_directories(transcripts);
        std::ofstream(transcripts + "/one.md") << "---\ntitle: Kickoff\ndate: 2026-04-01\nparticipants:\n  - Ana\n"
                                                  "source: Ostrel\n---\n\n## Transcript\n\n**Ana:** Let us start.\n";
    }
    // The obstacle for this file is a lock on its name plus ".lock", never the file itself, so its
    // existence after a run means that the server wrote it.
    std::string countFile() const { return home.supportDir() + "/agent-activity.json"; }
    std::string feedFile() const { return home.supportDir() + "/agent-activity-log.jsonl"; }
};

// One request per line. Only id 2 is a tool call; the ping behind it shows that the server goes on
// answering after a call that met a held lock.
const std::string kCalls = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":"t"}}})"
                           "\n"
                           R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"list_participants"}})"
                           "\n"
                           R"({"jsonrpc":"2.0","id":3,"method":"ping"})"
                           "\n";

// The ids of the reply lines, in order.
std::vector<int> replyIds(const std::string& out) {
    std::vector<int> ids;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // With exceptions turned off, a line that is not JSON becomes a discarded value. It fails
        // is_object and is skipped, so stray output appears as a missing id and not as a thrown
        // error.
        nlohmann::json reply = nlohmann::json::parse(line, nullptr, false);
        if (reply.is_object() && reply.contains("id") && reply["id"].is_number()) ids.push_back(reply["id"]);
    }
    return ids;
}

// Does not throw, unlike ProgramRun::envelope(): empty output becomes null and broken output a
// discarded value, and neither passes the is_object assertion made for rows that expect an
// envelope.
nlohmann::json envelopeOf(const ProgramRun& run) {
    return nlohmann::json::parse(run.out.empty() ? "null" : run.out, nullptr, false);
}

// Sends `signal` once the web-eval script is in place, i.e. once the run waits.
std::function<bool(pid_t)> signalWhenWaiting(const Scene& scene, int signal) {
    // The scene is held by reference, so it must outlive the run. It does, since runProgram
    // returns before the loop's scene goes out of scope.
    return [&scene, signal](pid_t pid) {
        // Returning false makes runProgram ask again on its next pass, about 5 ms later when the
        // program writes nothing.
        if (namesIn(scene.state, "web-eval-").empty()) return false;
        // Past the post (no bus: at once) and into the poll.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::kill(pid, signal);
        // Returning true ends the asking, so the signal is sent once. runProgram notes the time
        // only after this return, so the 100 ms pause is not counted in afterPoke.
        return true;
    };
}

struct Row {
    const char* what;  // the case
    Obstacle obstacle; // what the other side does
    bool mcp;          // ostrel-mcp with kCalls, else ostrel-cli
    std::vector<std::string> arguments;
    double bound;          // seconds the whole run may take (before: unbounded or far longer)
    int status;            // expected exit status, or -signal when it must end by a signal
    const char* errorCode; // the failure envelope's code; "" for a success envelope; nullptr for none
    std::function<void(const Scene&, const ProgramRun&)> check; // replies, warnings, files left
    int stopSignal = 0;                                         // sent while the run waits
    bool stopIgnored = false;                                   // ... with that signal set to "ignore" by the caller
};

// The EXPECT checks let the remaining rows run after a failure, while an ASSERT in the loop ends
// the whole table.
TEST(BoundedWaits, EveryWaitEndsInTimeWithATruthfulResult) {
    auto noScript = [](const Scene& scene, const ProgramRun&) {
        EXPECT_EQ(namesIn(scene.state, "web-eval-"), std::vector<std::string>{}) << "the script is removed";
    };
    // Reads the meeting back through a newly opened store, so the reply and the stored text are
    // proved separately, even though no application could be told of the change.
    auto notesStored = [](const Scene& scene, const ProgramRun& run) {
        EXPECT_EQ(envelopeOf(run)["data"]["formattedNotes"], "# New notes\n");
        EXPECT_EQ(DictationStore(scene.db).meeting(1)->formattedNotes, "# New notes\n");
    };
    auto routeEchoed = [](const Scene&, const ProgramRun& run) {
        EXPECT_EQ(envelopeOf(run)["data"], nlohmann::json({{"route", "recent"}}));
    };
    // The lower limit here and the row's bound work as a pair: with --timeout 1 the run must last
    // at least 1.0 s, yet end within 3.5 or 4.0 s.
    auto appStateMessage = [](const Scene&, const ProgramRun& run) {
        EXPECT_EQ(envelopeOf(run)["error"]["message"], "Ostrel did not answer the app-state request within 1.0s.");
        EXPECT_GE(run.seconds, 1.0) << "--timeout is honoured";
    };
    // The MCP rows: every id answered once, in order, whatever was recorded.
    auto answered = [](const ProgramRun& run) { EXPECT_EQ(replyIds(run.out), (std::vector<int>{1, 2, 3})); };
    // A line the server wrote on its standard error.
    auto warned = [](const ProgramRun& run, const std::string& line) {
        EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
    };
    // "this call was not" begins both warnings, "not counted" and "not added", so a single search
    // rules out either.
    auto recordedBoth = [answered](const Scene& scene, const ProgramRun& run) {
        answered(run);
        EXPECT_TRUE(fs::exists(scene.countFile()));
        EXPECT_TRUE(fs::exists(scene.feedFile()));
        EXPECT_EQ(run.err.find("this call was not"), std::string::npos) << run.err;
    };
    // The count and the feed have separate locks, so a held count lock may cost the count alone;
    // the feed must still be written.
    auto countSkipped = [answered, warned](const Scene& scene, const ProgramRun& run) {
        answered(run);
        EXPECT_FALSE(fs::exists(scene.countFile())) << "the holder's file is not written past its lock";
        EXPECT_TRUE(fs::exists(scene.feedFile()));
        warned(run, "ostrel-mcp: " + scene.countFile() + " is locked by another process; this call was not counted\n");
    };
    auto feedSkipped = [answered, warned](const Scene& scene, const ProgramRun& run) {
        answered(run);
        EXPECT_TRUE(fs::exists(scene.countFile()));
        EXPECT_FALSE(fs::exists(scene.feedFile()));
        warned(run, "ostrel-mcp: the agent activity feed in " + scene.home.supportDir() +
                        " is locked by another process; this call was not added\n");
    };
    // Both files lie in the support folder, so holding the folder stops both records, and each
    // must leave its own warning while all three ids are still answered.
    auto folderSkipped = [answered, warned](const Scene& scene, const ProgramRun& run) {
        answered(run);
        EXPECT_FALSE(fs::exists(scene.countFile()));
        EXPECT_FALSE(fs::exists(scene.feedFile()));
        const std::string held =
            "ostrel-mcp: the support folder " + scene.home.supportDir() + " is held by another program; ";
        warned(run, held + "this call was not counted\n");
        warned(run, held + "this call was not added\n");
    };
    // The prefix starts with a dot, so agent-activity.json and the feed do not match; only hidden
    // leftovers of an interrupted write would.
    auto stoppedCleanly = [](const Scene& scene, const ProgramRun& run) {
        EXPECT_LT(run.afterPoke, 0.5) << "the stop signal ends the wait at once";
        EXPECT_EQ(namesIn(scene.home.supportDir(), ".agent-activity"), std::vector<std::string>{});
    };
    // A stopped debug-web-eval removes its script, ends at once and writes no envelope.
    auto stoppedWebEval = [noScript](const Scene& scene, const ProgramRun& run) {
        noScript(scene, run);
        EXPECT_LT(run.afterPoke, 0.5) << "the stop signal ends the wait at once";
        EXPECT_EQ(run.out, "");
    };

    std::string manyCalls = kCalls;
    // Adds ids 10 to 39, which makes 31 tool calls with the one in kCalls. runProgram closes
    // standard input after writing it, so a short input could let the server finish before the
    // signal comes.
    for (int id = 10; id < 40; ++id)
        manyCalls += R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                     R"(,"method":"tools/call","params":{"name":"list_participants"}})"
                     "\n";

    const std::vector<std::string> webEval{"debug-web-eval", "document.title", "--timeout", "1"};
    // The 5 s timeout lies beyond the 4.0 s bound of the signal rows, so a run that missed the
    // signal and simply timed out would fail.
    const std::vector<std::string> longWebEval{"debug-web-eval", "document.title", "--timeout", "5"};
    // Neighbouring rows share command, status and check, and differ in the obstacle and usually
    // the bound. MCP rows carry nullptr as error code because their output is a series of replies,
    // not one envelope. The last row sends SIGTERM to a program that starts with it ignored, so it
    // must end like the plain timeout: status 7 and app_unreachable.
    const Row rows[] = {
        {"app-state, no bus",
         Obstacle::none,
         false,
         {"app-state", "--timeout", "1"},
         3.5,
         7,
         "app_unreachable",
         appStateMessage},
        {"app-state, a bus that never answers",
         Obstacle::silentBus,
         false,
         {"app-state", "--timeout", "1"},
         4.0,
         7,
         "app_unreachable",
         appStateMessage},
        {"debug-route, no bus", Obstacle::none, false, {"debug-route", "recent"}, 2.0, 0, "", routeEchoed},
        {"debug-route, a bus that never answers",
         Obstacle::silentBus,
         false,
         {"debug-route", "recent"},
         3.0,
         0,
         "",
         routeEchoed},
        {"debug-web-eval timed out, no bus", Obstacle::none, false, webEval, 3.5, 7, "app_unreachable", noScript},
        {"debug-web-eval, a bus that never answers", Obstacle::silentBus, false, webEval, 4.0, 7, "app_unreachable",
         noScript},
        {"update-notes, no bus",
         Obstacle::none,
         false,
         {"meetings", "update-notes", "1", "--file", "n.md"},
         2.0,
         0,
         "",
         notesStored},
        {"update-notes, a bus that never answers",
         Obstacle::silentBus,
         false,
         {"meetings", "update-notes", "1", "--file", "n.md"},
         3.0,
         0,
         "",
         notesStored},
        {"tool call, no lock held", Obstacle::none, true, {}, 2.0, 0, nullptr, recordedBoth},
        {"tool call, the count's lock held by a stopped server",
         Obstacle::countLock,
         true,
         {},
         3.0,
         0,
         nullptr,
         countSkipped},
        {"tool call, the feed's lock held by a stopped server",
         Obstacle::feedLock,
         true,
         {},
         3.0,
         0,
         nullptr,
         feedSkipped},
        {"tool call, the support folder held by another program",
         Obstacle::heldFolder,
         true,
         {},
         3.0,
         0,
         nullptr,
         folderSkipped},
        {"SIGTERM while tool calls wait for a held support folder",
         Obstacle::heldFolder,
         true,
         {},
         8.0,
         -SIGTERM,
         nullptr,
         stoppedCleanly,
         SIGTERM},
        {"SIGINT while tool calls wait for a held count lock",
         Obstacle::countLock,
         true,
         {},
         8.0,
         -SIGINT,
         nullptr,
         stoppedCleanly,
         SIGINT},
        {"SIGINT during the web-eval wait", Obstacle::none, false, longWebEval, 4.0, -SIGINT, nullptr, stoppedWebEval,
         SIGINT},
        {"SIGTERM during the web-eval wait", Obstacle::none, false, longWebEval, 4.0, -SIGTERM, nullptr, stoppedWebEval,
         SIGTERM},
        {"SIGHUP during the web-eval wait", Obstacle::none, false, longWebEval, 4.0, -SIGHUP, nullptr, stoppedWebEval,
         SIGHUP},
        {"SIGTERM left ignored by the caller during the web-eval wait", Obstacle::none, false, webEval, 4.0, 7,
         "app_unreachable", noScript, SIGTERM, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Declared before the bus and the lock, so it is destroyed after them and the folders
        // outlast whatever holds them.
        Scene scene;
        // Filled only when the row asks for it. Both live to the end of the iteration, so the
        // obstacle stands during the whole run and during the row's check.
        std::optional<SilentBus> bus;
        std::optional<HeldLock> lock;
        // The default address names a socket inside the temporary home that nothing here creates.
        // Obstacle::none therefore still means that no application is reachable, which is why
        // app-state expects status 7 there too.
        auto environment = scene.home.environment();
        switch (row.obstacle) {
            case Obstacle::none: break;
            case Obstacle::silentBus:
                bus.emplace(scene.home.path("silent-bus"));
                ASSERT_TRUE(bus->available());
                environment["DBUS_SESSION_BUS_ADDRESS"] = bus->address();
                break;
            case Obstacle::countLock: lock.emplace(scene.countFile() + ".lock", HeldLock::Kind::file); break;
            case Obstacle::feedLock: lock.emplace(scene.feedFile() + ".lock", HeldLock::Kind::file); break;
            case Obstacle::heldFolder: lock.emplace(scene.home.supportDir(), HeldLock::Kind::folder); break;
        }
        if (lock) {
            // If the lock were not really held, the run would meet no obstacle and the failure
            // would seem to be the program's.
            ASSERT_TRUE(lock->held());
        }

        std::string program;
        std::vector<std::string> arguments;
        std::string input;
        if (row.mcp) {
            program = std::string(OSTREL_BINARY_DIR) + "/ostrel-mcp";
            // No support folder is passed: the server has to reach the scene's folder through HOME
            // in the environment, and the checks look for its files there.
            arguments = {"--transcripts-folder", scene.transcripts};
            input = row.stopSignal != 0 ? manyCalls : kCalls;
        } else {
            program = ostrel::testing::cliBinary();
            arguments = row.arguments;
            // Ties the command to the scene's database and support folder, so no default location
            // comes into play.
            arguments.insert(arguments.end(), {"--db-path", scene.db, "--support-dir", scene.home.supportDir()});
        }
        std::function<bool(pid_t)> poke;
        if (row.stopSignal != 0 && row.mcp) {
            // Well into the calls, each of which waits for the holder.
            const auto sendAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
            // The moment is fixed before the program starts. Until then the callback returns at
            // once instead of sleeping, so runProgram keeps draining the output.
            poke = [sendAt, signal = row.stopSignal](pid_t pid) {
                if (std::chrono::steady_clock::now() < sendAt) return false;
                ::kill(pid, signal);
                return true;
            };
        } else if (row.stopSignal != 0) {
            poke = signalWhenWaiting(scene, row.stopSignal);
        }
        // In the home's own folder, where the relative notes file lies.
        const ProgramRun run =
            ostrel::testing::runProgram(program, arguments, environment, input, scene.home.path(""), "",
                                        {.limit = 15.0, .poke = poke, .ignored = row.stopIgnored ? row.stopSignal : 0});

        std::cout << "[ time     ] " << row.what << ": " << run.seconds << " s"
                  << (run.afterPoke >= 0 ? " (" + std::to_string(run.afterPoke) + " s after the signal)" : "") << '\n';
        // A killed run ended by SIGKILL with its output cut short, so the checks below would only
        // repeat this failure.
        if (run.killed) {
            ADD_FAILURE() << "still running after 15 s";
            continue;
        }
        EXPECT_LE(run.seconds, row.bound);
        // A status of 7 demands a normal exit with 7. A status of -SIGINT demands death by SIGINT
        // itself: a program that catches the signal and then exits normally leaves run.signal at 0
        // and fails.
        if (row.status >= 0) {
            EXPECT_TRUE(run.exited && run.status == row.status)
                << "status " << run.status << " signal " << run.signal << "\n"
                << run.err;
        } else {
            EXPECT_EQ(run.signal, -row.status) << "exited " << run.exited << " with " << run.status << "\n" << run.err;
        }
        if (row.errorCode != nullptr) {
            nlohmann::json envelope = envelopeOf(run);
            ASSERT_TRUE(envelope.is_object()) << run.out << run.err;
            // Looks at the first character because the field is a plain pointer; an empty text
            // means that the envelope must carry no error.
            if (*row.errorCode == '\0') {
                EXPECT_FALSE(envelope.contains("error")) << run.out;
            } else {
                EXPECT_EQ(envelope["error"]["code"], row.errorCode);
            }
        }
        row.check(scene, run);
    }
}

} // namespace
} // namespace ostrel::bounded_waits
