// Paths as the caller gave them, through the built program: every way of
// naming the data (an option, a variable, the home folder) finds the same
// folder whether its name is UTF-8 or not, and what is printed shows the
// name repaired; a database link with nothing behind it is no database; a
// pipe named to --file is read like standard input.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "CLITestSupport.h"
#include "OstrelCLI/OstrelCLI.h"
#include "OstrelCore/DictationStore.h"
#include "OstrelPlatform/NotificationCenter.h"
#include "OstrelPlatform/Text.h"

namespace {

using ostrel::DictationStore;
using ostrel::testing::CLIHome;
using ostrel::testing::writeFile;
namespace fs = std::filesystem;

// One text serves twice: fillFolder writes it to n.md, and the first test reads it back from the
// database after update-notes. The comparison is whole, so losing the heading or the final newline
// on the way would show.
const std::string kNotes = "# Follow-up\nSend the deck.\n";

// Expected paths come from the platform library's own repair, so these tests check that the
// repaired form is shown, not which character stands in for a bad byte.
std::string repaired(const std::string& bytes) { return ostrel::platform::text::repairUTF8(bytes); }

// One meeting; the database's folder and the support folder of HOME=<folder>/H
// both hold a copy. Also a tidy folder with one twin, and a notes file.
void fillFolder(const std::string& folder) {
    std::string db = folder + "/ostrel.db";
    // The tests ask for meeting 1 by number, so the database must be a new file and hold just the
    // one meeting inserted below.
    DictationStore store(db);
    store.migrateIfNeeded();
    // The start is a fixed instant, not the clock, because two folders filled by separate calls
    // must hold equal data for the row by row comparison to work.
    ostrel::platform::Instant start{1765800000};
    store.insertMeeting("Kickoff", std::nullopt, start, start.advanced(1800), "Me: hello", "", std::nullopt,
                        std::nullopt);
    std::string homeSupport = folder + "/H/Library/Application Support/Ostrel";
    fs::create_directories(homeSupport);
    // The copy is taken after the insert so that the home's database also answers for meeting 1.
    // copy_file makes no parent folders, which is why they are created first.
    fs::copy_file(db, homeSupport + "/ostrel.db");
    writeFile(folder + "/T/a.md", "x");
    // a.txt shares its stem with a.md and carries the source line; this is the one file that
    // tidy-txt is expected to plan.
    writeFile(folder + "/T/a.txt", "source: Ostrel\n");
    writeFile(folder + "/n.md", kNotes);
}

// One way of telling the program where its data is. The members are functions of the folder so
// that the same row can be run against both spellings of its name.
struct Source {
    const char* name;
    // The arguments or variables that name `folder`, and the database they resolve to.
    std::function<std::vector<std::string>(const std::string&)> arguments;
    std::function<std::map<std::string, std::string>(const std::string&)> environment;
    // The path in its raw bytes. The test repairs it before comparing it with what the envelope
    // shows.
    std::function<std::string(const std::string&)> database;
};

std::vector<Source> sources() {
    // A row uses either options or variables; these two fill the side it leaves empty, so the test
    // can apply both sides without asking which kind it has.
    const auto none = [](const std::string&) { return std::vector<std::string>{}; };
    const auto noVariables = [](const std::string&) { return std::map<std::string, std::string>{}; };
    const auto inside = [](const std::string& folder) { return folder + "/ostrel.db"; };
    return {
        {"--support-dir",
         [](const std::string& f) {
             return std::vector<std::string>{"--support-dir", f};
         },
         noVariables, inside},
        {"--db-path",
         [](const std::string& f) {
             return std::vector<std::string>{"--db-path", f + "/ostrel.db"};
         },
         noVariables, inside},
        {"OSTREL_SUPPORT_DIR", none,
         [](const std::string& f) {
             return std::map<std::string, std::string>{{"OSTREL_SUPPORT_DIR", f}};
         },
         inside},
        {"OSTREL_DB_PATH", none,
         [](const std::string& f) {
             return std::map<std::string, std::string>{{"OSTREL_DB_PATH", f + "/ostrel.db"}};
         },
         inside},
        {"HOME", none,
         [](const std::string& f) {
             // This row resolves to the second copy of the database, below H, while the other four
             // rows all reach the one directly in the folder. What update-notes stores through one
             // is not seen through the other.
             return std::map<std::string, std::string>{{"HOME", f + "/H"}};
         },
         [](const std::string& f) { return f + "/H/Library/Application Support/Ostrel/ostrel.db"; }},
    };
}

// Each (source, command) row run against a folder named in UTF-8 and one
// named with the Latin-1 byte 0xFC: the same exit, the same data, an
// envelope that parses, and the database path shown repaired.
TEST(GivenPaths, EverySourceFindsANonUTF8FolderByItsBytes) {
    CLIHome home;
    const std::string utf8 = home.path("j\xC3\xBCrgen");
    const std::string latin1 = home.path("j\xFCrgen");
    // If the second name were valid UTF-8, repairing it would change nothing and the whole second
    // half of the comparison would prove nothing.
    ASSERT_FALSE(ostrel::platform::text::isValidUTF8(latin1));
    fillFolder(utf8);
    fillFolder(latin1);

    struct Command {
        const char* name;
        std::function<std::vector<std::string>(const std::string&)> arguments;
        // What must agree between the two spellings.
        std::function<nlohmann::json(const nlohmann::json&)> data;
    };
    // The last function of a row picks what can be compared. The info row keeps only
    // databaseExists, because its data also holds the database path, which differs between the two
    // folders. The update-notes row passes the folder a second time, inside --file, so that path
    // is tested by its bytes too.
    const Command commands[] = {
        {"meetings list",
         [](const std::string&) {
             return std::vector<std::string>{"meetings", "list"};
         },
         [](const nlohmann::json& data) { return data; }},
        {"meetings get",
         [](const std::string&) {
             return std::vector<std::string>{"meetings", "get", "1"};
         },
         [](const nlohmann::json& data) { return data; }},
        {"meetings update-notes",
         [](const std::string& f) {
             return std::vector<std::string>{"meetings", "update-notes", "1", "--file", f + "/n.md"};
         },
         [](const nlohmann::json& data) { return data; }},
        {"dictations list",
         [](const std::string&) {
             return std::vector<std::string>{"dictations", "list"};
         },
         [](const nlohmann::json& data) { return data; }},
        {"info", [](const std::string&) { return std::vector<std::string>{"info"}; },
         [](const nlohmann::json& data) { return data["databaseExists"]; }},
    };

    // The rows are not independent: update-notes writes, and later sources read the same database
    // with the notes in it. Both folders go through each command before the next one starts, so
    // they stay in step and their answers remain comparable.
    for (const Source& source : sources()) {
        for (const Command& command : commands) {
            // Declared outside the folder loop: the UTF-8 pass fills it and the Latin-1 pass is
            // compared with it. The order {utf8, latin1} below therefore matters.
            nlohmann::json expected;
            for (const std::string& folder : {utf8, latin1}) {
                const std::string row =
                    std::string(source.name) + " x " + command.name + (folder == latin1 ? " (not UTF-8)" : " (UTF-8)");
                std::vector<std::string> arguments = command.arguments(folder);
                for (const auto& argument : source.arguments(folder)) arguments.push_back(argument);
                auto run = home.run(arguments, "", source.environment(folder));
                ASSERT_EQ(run.status, 0) << row << "\n" << run.err;
                nlohmann::json envelope;
                // The JSON parser throws on ill-formed UTF-8, so a path printed with its raw 0xFC
                // byte is caught here, with the output shown.
                ASSERT_NO_THROW(envelope = run.envelope()) << row << "\n" << run.out;
                EXPECT_EQ(envelope["meta"]["warnings"], nlohmann::json::array()) << row;
                EXPECT_EQ(envelope["meta"]["dbPath"], repaired(source.database(folder))) << row;
                // The name is a plain character pointer; wrapping the literal in a std::string
                // makes this compare the text and not two addresses.
                if (command.name == std::string("info")) {
                    EXPECT_EQ(envelope["data"]["databasePath"], repaired(source.database(folder))) << row;
                }
                nlohmann::json data = command.data(envelope["data"]);
                if (folder == utf8) {
                    expected = data;
                } else {
                    EXPECT_EQ(data, expected) << row;
                }
            }
        }
    }
    // The notes were read from the file by its bytes and stored.
    EXPECT_EQ(DictationStore(latin1 + "/ostrel.db").meeting(1)->formattedNotes, kNotes);
    // The HOME row wrote to its own copy of the database, so the check above says nothing about
    // this one.
    EXPECT_EQ(DictationStore(latin1 + "/H/Library/Application Support/Ostrel/ostrel.db").meeting(1)->formattedNotes,
              kNotes);
}

TEST(GivenPaths, TidyAndFailuresShowANonUTF8PathRepaired) {
    CLIHome home;
    const std::string folder = home.path("j\xFCrgen");
    fillFolder(folder);

    auto tidy = home.run({"tidy-txt", "--folder", folder + "/T"});
    ASSERT_EQ(tidy.status, 0) << tidy.err << tidy.out;
    const std::string line = repaired(folder + "/T/a.txt") + "\n";
    // An ASSERT, because the next step cuts the output at the length of this line and parses the
    // rest. With other text in front, the cut would land inside it.
    ASSERT_EQ(tidy.out.substr(0, line.size()), line);
    auto data = nlohmann::json::parse(tidy.out.substr(line.size()))["data"];
    // Counts are JSON strings, not numbers. Without --trash the run only plans: one file planned,
    // none moved.
    EXPECT_EQ(data, nlohmann::json({{"folder", repaired(folder + "/T")}, {"planned", "1"}, {"trashed", "0"}}));
    // The cut reuses the length of the planning run's line, so this run must also begin with one
    // line of that length before its envelope.
    auto trashed = home.run({"tidy-txt", "--folder", folder + "/T", "--trash"});
    EXPECT_EQ(nlohmann::json::parse(trashed.out.substr(line.size()))["data"]["trashed"], "1");
    EXPECT_FALSE(fs::exists(folder + "/T/a.txt"));

    // Failures name the path repaired, in an envelope that parses or on standard error.
    auto noFolder = home.run({"tidy-txt", "--folder", folder + "/gone"});
    EXPECT_EQ(noFolder.status, 4);
    EXPECT_EQ(noFolder.envelope()["error"]["message"], "Folder not found: '" + repaired(folder + "/gone") + "'.");

    // T exists but holds no ostrel.db, so what is missing is the database and not the folder. That
    // has its own exit status, 5, where the missing folder above gave 4.
    auto noDatabase = home.run({"meetings", "get", "1", "--support-dir", folder + "/T"});
    EXPECT_EQ(noDatabase.status, 5);
    EXPECT_EQ(noDatabase.envelope()["error"]["code"], "database_unavailable");

    // This failure takes the other route: exit 1, nothing on standard output and the message as
    // text on standard error. The database itself is present, so only the notes file can be at
    // fault.
    auto noFile = home.run({"meetings", "update-notes", "1", "--file", folder + "/gone.md", "--support-dir", folder});
    EXPECT_EQ(noFile.status, 1);
    EXPECT_EQ(noFile.out, "");
    EXPECT_NE(noFile.err.find("The file '" + repaired(folder + "/gone.md") + "' does not exist."), std::string::npos)
        << noFile.err;

    // No transcripts folder below a home that is not UTF-8.
    auto answer = home.run({"answer", "what did we decide"}, "", {{"HOME", folder + "/H"}});
    // H holds only the Library tree that fillFolder made, so answer finds no transcripts there and
    // must name the place it looked in.
    EXPECT_EQ(answer.status, 3);
    const std::string message = answer.envelope()["error"]["message"];
    EXPECT_NE(message.find(repaired(folder + "/H")), std::string::npos) << message;
}

// moves finds a transcripts folder by its bytes and shows it repaired.
TEST(GivenPaths, MovesFindsANonUTF8FolderByItsBytes) {
    CLIHome home;
    for (const std::string name : {"jürgen", "j\xFCrgen"}) {
        const std::string folder = home.path(name + "/T");
        fs::create_directories(folder);
        auto listed = home.run({"moves", "--folder", folder});
        ASSERT_EQ(listed.status, 0) << name << listed.err;
        // Cutting at find + 1 keeps the newline. Were there no newline, npos + 1 wraps to 0 and
        // the compared text is empty, so the check fails plainly instead of throwing.
        EXPECT_EQ(listed.out.substr(0, listed.out.find('\n') + 1), "no prepared moves in " + repaired(folder) + "\n");
        auto data = nlohmann::json::parse(listed.out.substr(listed.out.find('\n') + 1))["data"];
        EXPECT_EQ(data["folder"], repaired(folder));
        EXPECT_EQ(data["count"], 0);
        // The folder is empty, so any id is unknown in it. The error shows that the folder was
        // found and searched, since its repaired name stands in the message.
        auto render = home.run({"moves", "render", "mv-00000000", "--folder", folder});
        EXPECT_EQ(render.status, 4) << render.err;
        EXPECT_EQ(render.envelope()["error"]["message"], "No move 'mv-00000000' in " + repaired(folder) + ".");
    }
}

// The application is sent the bytes typed; the echo shows them repaired.
TEST(GivenPaths, CaptureWindowPostsThePathsBytes) {
    ostrel::platform::RecordingNotificationCenter center;
    // The command runs inside the test process here, not as the built program, because only then
    // can the recording center receive what it posts.
    ostrel::platform::NotificationCenter* previous =
        ostrel::platform::NotificationCenter::replaceDefaultCenter(&center);
    const std::string path = "/tmp/j\xFCrgen/shot.png";
    ostrel::StringSink out, err;
    ostrel::CommandIO io{out, err, nullptr, {}, false};
    int status = ostrel::OstrelCLI::run({"ostrel-cli", "debug-capture-window", path}, io);
    // Restored before the first ASSERT. A failing ASSERT returns from the test, and the default
    // would then still point at a local object that is gone.
    ostrel::platform::NotificationCenter::replaceDefaultCenter(previous);

    ASSERT_EQ(status, 0) << err.text;
    ASSERT_EQ(center.posted().size(), 1u);
    EXPECT_EQ(center.posted()[0].object, path);
    EXPECT_EQ(nlohmann::json::parse(out.text)["data"]["path"], repaired(path));
}

TEST(GivenPaths, ADanglingDatabaseLinkIsNoDatabase) {
    CLIHome home;
    const std::string ghost = home.path("ghost");
    const std::string links = home.path("L");
    fs::create_directories(ghost);
    fs::create_directories(links);
    // The target's folder exists and only the file is missing, so opening the link with creation
    // allowed would quietly make a new database there. The checks below rule that out.
    fs::create_symlink(ghost + "/ostrel.db", links + "/ostrel.db");

    auto list = home.run({"meetings", "list", "--support-dir", links});
    // A list can be answered without a database, as an empty array with a warning and exit 0. The
    // commands in the loop below name one record or change it, and fail with 5.
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.envelope()["data"], nlohmann::json::array());
    EXPECT_EQ(list.envelope()["meta"]["warnings"], nlohmann::json({"No Ostrel database exists at the resolved path."}));
    for (std::vector<std::string> arguments : {std::vector<std::string>{"meetings", "get", "1"},
                                               std::vector<std::string>{"meetings", "update-notes", "1", "--stdin"},
                                               std::vector<std::string>{"dictations", "get", "1"}}) {
        arguments.insert(arguments.end(), {"--db-path", links + "/ostrel.db"});
        // Every row gets text on standard input, though only update-notes --stdin asks for it;
        // that row then cannot fail for want of notes.
        auto run = home.run(arguments, "notes");
        EXPECT_EQ(run.status, 5) << arguments[1] << run.err;
        EXPECT_EQ(run.envelope()["error"]["code"], "database_unavailable") << arguments[1];
    }
    // symlink_status does not follow a link at the end of the path, so anything at all left at the
    // target counts as found.
    EXPECT_FALSE(fs::exists(fs::symlink_status(ghost + "/ostrel.db"))) << "nothing made at the link's target";
    EXPECT_FALSE(DictationStore(links + "/ostrel.db").databaseExists());

    // A link to a real database keeps working.
    fillFolder(ghost);
    auto real = home.run({"meetings", "get", "1", "--support-dir", links});
    ASSERT_EQ(real.status, 0) << real.err;
    EXPECT_EQ(real.envelope()["data"]["title"], "Kickoff");
}

TEST(GivenPaths, UpdateNotesFileReadsAPipe) {
    CLIHome home;
    const std::string folder = home.path("data");
    fillFolder(folder);

    // Standard input on a pipe, named as a file.
    auto fromStdin = home.run({"meetings", "update-notes", "1", "--file", "/dev/stdin", "--support-dir", folder},
                              "notes from a pipe\n");
    ASSERT_EQ(fromStdin.status, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.envelope()["data"]["formattedNotes"], "notes from a pipe\n");

    // A named FIFO whose writer comes after the reader.
    const std::string fifo = home.path("notes.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until a reader opens it. The writer needs its own thread,
    // since the program that reads is started only on the next line and is waited for.
    std::thread writer([&fifo] { writeFile(fifo, "notes from a fifo\n"); });
    auto fromFifo = home.run({"meetings", "update-notes", "1", "--file", fifo, "--support-dir", folder});
    // Joined before the ASSERT: leaving the test with a thread still joinable would end the whole
    // process through std::terminate.
    writer.join();
    ASSERT_EQ(fromFifo.status, 0) << fromFifo.err;
    EXPECT_EQ(fromFifo.envelope()["data"]["formattedNotes"], "notes from a fifo\n");

    // A process substitution, as a shell passes it.
    auto substituted = ostrel::testing::runProgram(
        "/bin/bash",
        {"-c", "\"$0\" meetings update-notes 1 --file <(printf 'notes from a substitution') --support-dir \"$1\"",
         ostrel::testing::cliBinary(), folder},
        home.environment());
    // In bash -c, the words after the script become $0 and $1, here the program and the folder, so
    // neither needs quoting inside the script. The shell replaces <(...) with a path to an open
    // pipe, which is what --file receives.
    ASSERT_EQ(substituted.status, 0) << substituted.err;
    EXPECT_EQ(substituted.envelope()["data"]["formattedNotes"], "notes from a substitution");

    // A named FIFO that no program writes to: given up at the bound, truthfully.
    const std::string silent = home.path("silent.fifo");
    ASSERT_EQ(::mkfifo(silent.c_str(), 0600), 0);
    const auto started = std::chrono::steady_clock::now();
    auto unwritten = home.run({"meetings", "update-notes", "1", "--file", silent, "--support-dir", folder});
    // The program gives up after the 5 seconds its message names; the wider bound leaves room for
    // starting it on a slow machine. The steady clock is unaffected by changes to the system time.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_EQ(unwritten.status, 1);
    EXPECT_EQ(unwritten.out, "");
    EXPECT_NE(unwritten.err.find("No program wrote to the pipe '" + silent + "' within 5 seconds."), std::string::npos)
        << unwritten.err;

    // A folder and a missing path stay refused, the notes unchanged.
    for (const std::string& path : {folder + "/T", folder + "/missing.md"}) {
        auto run = home.run({"meetings", "update-notes", "1", "--file", path, "--support-dir", folder});
        EXPECT_EQ(run.status, 1) << path;
        EXPECT_EQ(run.out, "") << path;
    }
    // The text is that of the last successful update. Neither the silent pipe nor the two refused
    // paths may have replaced or emptied it.
    EXPECT_EQ(DictationStore(folder + "/ostrel.db").meeting(1)->formattedNotes, "notes from a substitution");
}

} // namespace
