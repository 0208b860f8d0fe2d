// Tests of the built program's entry: the bare root, spec and info,
// usage errors (nothing on standard output, status 64), help, and the
// completion scripts of the whole tree through their shells' syntax check.
#include "OstrelCLI/OstrelCLI.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CLITestSupport.h"

namespace {

using ostrel::testing::CLIHome;

TEST(OstrelCLIProgram, BareProgramPrintsTheSpecEnvelope) {
    CLIHome home;
    auto run = home.run({});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    ASSERT_GE(run.out.size(), 2u);
    EXPECT_EQ(run.out.substr(run.out.size() - 2), "}\n") << "exactly one line feed at the end";
    // The envelope's JSON writes "/" as "\/", so the raw output is searched for the escaped form.
    // The parsed value further down has plain slashes.
    EXPECT_NE(run.out.find("\\/Library\\/Application Support\\/Ostrel\\/ostrel.db"), std::string::npos);
    auto envelope = run.envelope();
    EXPECT_EQ(envelope["command"], "ostrel-cli");
    EXPECT_EQ(envelope["ok"], true);
    // With no option given, the database path is taken from the support folder under the test's
    // home.
    EXPECT_EQ(envelope["meta"]["dbPath"], home.supportDir() + "/ostrel.db");
    EXPECT_EQ(envelope["data"]["schemaVersion"], 1);
}

TEST(OstrelCLIProgram, SpecListsTheCommandsThatExist) {
    CLIHome home;
    // /s need not exist: spec only derives the database path from it and still ends with status 0.
    auto run = home.run({"spec", "--support-dir", "/s"});
    ASSERT_EQ(run.status, 0) << run.err;
    auto envelope = run.envelope();
    EXPECT_EQ(envelope["command"], "ostrel-cli spec");
    EXPECT_EQ(envelope["meta"]["dbPath"], "/s/ostrel.db");
    std::vector<std::string> names;
    for (const auto& row : envelope["data"]["commands"]) {
        names.push_back(row["name"]);
        EXPECT_TRUE(row.contains("usage") && row.contains("summary") && row.contains("examples"));
        EXPECT_GE(row["examples"].size(), 1u);
    }
    // Order counts as well as content, and it is not the order of the help: debug-seed-upcoming
    // comes last here but before debug-capture-window there. The groups meetings, dictations and
    // key have no entry of their own, while moves has one because it also runs by itself.
    const std::vector<std::string> expected = {"spec",
                                               "info",
                                               "meetings list",
                                               "meetings get",
                                               "meetings update-notes",
                                               "dictations list",
                                               "dictations get",
                                               "answer",
                                               "app-state",
                                               "debug-force-scheduled-end",
                                               "debug-force-notification",
                                               "debug-force-recording-chip",
                                               "debug-capture-window",
                                               "debug-route",
                                               "debug-web-eval",
                                               "tidy-txt",
                                               "import",
                                               "moves",
                                               "moves render",
                                               "key simulate",
                                               "key stats",
                                               "debug-seed-upcoming"};
    EXPECT_EQ(names, expected);
    EXPECT_NE(run.out.find("pill — kind ∈ upcoming"), std::string::npos) << "dash and element sign as themselves";
    EXPECT_NE(run.out.find(R"(~\/Library\/Application\\ Support\/Ostrel)"), std::string::npos);
}

TEST(OstrelCLIProgram, UsageErrorsPrintNothingOnStandardOutput) {
    struct Row {
        std::vector<std::string> arguments;
        std::string message;
        std::string usage;
    };
    // The usage texts are compared as beginnings, so most rows stop at the command's name. The 20
    // digits for --limit exceed what 64 bits hold and must be refused, not cut down. In "--timeout
    // -1" the dash makes -1 look like an option, so the value counts as missing. --db-path belongs
    // to the commands below meetings, not to the group.
    const std::vector<Row> rows = {
        {{"bogus"}, "Unknown subcommand 'bogus'", "ostrel-cli <subcommand>"},
        {{"meetings", "get", "abc"},
         "The value 'abc' is invalid for '<id>'",
         "ostrel-cli meetings get <id> [--db-path <path>] [--support-dir <dir>]"},
        {{"meetings", "get"}, "Missing expected argument '<id>'", "ostrel-cli meetings get"},
        {{"meetings", "list", "--limit", "99999999999999999999"},
         "The value '99999999999999999999' is invalid for '--limit <n>'",
         "ostrel-cli meetings list"},
        {{"meetings", "update-notes", "42"},
         "Use exactly one of --stdin or --file.",
         "ostrel-cli meetings update-notes"},
        {{"meetings", "update-notes", "42", "--stdin", "--file", "notes.md"},
         "Use exactly one of --stdin or --file.",
         "ostrel-cli meetings update-notes"},
        {{"app-state", "--timeout", "-1"}, "Missing value for '--timeout <seconds>'", "ostrel-cli app-state"},
        {{"import"}, "Missing expected argument '<path>'", "ostrel-cli import"},
        {{"tidy-txt"}, "Missing expected argument '--folder <folder>'", "ostrel-cli tidy-txt"},
        {{"info", "--verbose"}, "Unknown option '--verbose'", "ostrel-cli info"},
        {{"spec", "extra"}, "Unexpected argument 'extra'", "ostrel-cli spec"},
        {{"meetings", "--db-path", "/x"}, "Unknown option '--db-path'", "ostrel-cli meetings <subcommand>"},
        {{"answer", "x", "--synthesis"}, "Unknown option '--synthesis'", "ostrel-cli answer"},
        {{"answer", "x", "--limit", "two"}, "The value 'two' is invalid for '--limit <n>'", "ostrel-cli answer"},
        {{"key", "simulate", "extra"}, "Unexpected argument 'extra'", "ostrel-cli key simulate"},
        {{"key", "stats", "--json"}, "Unknown option '--json'", "ostrel-cli key stats"},
    };
    CLIHome home;
    for (const auto& row : rows) {
        auto run = home.run(row.arguments);
        // A label for failures, made of the first two arguments; some rows share it, and the
        // message is what tells them apart.
        std::string id = row.arguments.front() + (row.arguments.size() > 1 ? " " + row.arguments[1] : "");
        EXPECT_EQ(run.status, 64) << id;
        EXPECT_EQ(run.out, "") << id;
        // Standard error has to begin with the error line, followed at once by the usage line. The
        // two checks after it cover the closing hint without fixing which command it names.
        EXPECT_EQ(run.err.rfind("Error: " + row.message + "\nUsage: " + row.usage, 0), 0u) << id << "\n" << run.err;
        EXPECT_NE(run.err.find("\n  See 'ostrel-cli "), std::string::npos) << id;
        EXPECT_NE(run.err.find(" --help' for more information.\n"), std::string::npos) << id;
    }
}

TEST(OstrelCLIProgram, HelpGoesToStandardOutputWithStatusZero) {
    CLIHome home;
    // A group named alone, such as meetings or key, answers with its help and status 0. moves
    // alone would list moves, so it has to be asked with --help.
    const std::vector<std::vector<std::string>> rows = {{"--help"},
                                                        {"-h"},
                                                        {"help"},
                                                        {"help", "meetings", "get"},
                                                        {"meetings"},
                                                        {"dictations"},
                                                        {"meetings", "get", "--help"},
                                                        {"import", "-h"},
                                                        {"debug-route", "--help"},
                                                        {"key"},
                                                        {"answer", "--help"},
                                                        {"moves", "--help"},
                                                        {"moves", "render", "-h"}};
    for (const auto& arguments : rows) {
        auto run = home.run(arguments);
        EXPECT_EQ(run.status, 0) << arguments.front();
        EXPECT_EQ(run.err, "") << arguments.front();
        EXPECT_NE(run.out.find("USAGE: ostrel-cli"), std::string::npos) << arguments.front();
    }
    auto root = home.run({"--help"});
    const char* order[] = {"spec",
                           "info",
                           "meetings",
                           "dictations",
                           "answer",
                           "app-state",
                           "debug-force-scheduled-end",
                           "debug-force-notification",
                           "debug-force-recording-chip",
                           "debug-seed-upcoming",
                           "debug-capture-window",
                           "debug-route",
                           "debug-web-eval",
                           "tidy-txt",
                           "import",
                           "moves",
                           "key"};
    // Each search starts at the previous hit, so the names must appear in this order. The line
    // feed and two spaces before a name and the space after it keep mentions inside a summary from
    // matching. Once a name is missing, `at` is npos and the later ones fail too, so the first
    // failure is the one to read.
    size_t at = root.out.find("SUBCOMMANDS:");
    for (const char* name : order) {
        size_t next = root.out.find("\n  " + std::string(name) + " ", at);
        EXPECT_NE(next, std::string::npos) << name;
        at = next;
    }
    EXPECT_NE(root.out.find("\nSHELL COMPLETION:\n  ostrel-cli --generate-completion-script bash|zsh|fish\n"),
              std::string::npos)
        << root.out;
    // The same help reached through the help command, down to a nested command: it has its own
    // argument and option texts but not the completion section of the root.
    auto meetingsGet = home.run({"help", "meetings", "get"});
    EXPECT_EQ(meetingsGet.out.find("SHELL COMPLETION"), std::string::npos) << "the root's own epilog";
    EXPECT_NE(meetingsGet.out.find("Meeting ID"), std::string::npos);
    EXPECT_NE(meetingsGet.out.find("Override the absolute path to ostrel.db."), std::string::npos);
}

// What import reads is documented beside what it writes; its help says where.
TEST(OstrelCLIProgram, ImportHelpNamesThePageOfWhatItReads) {
    CLIHome home;
    auto run = home.run({"help", "import"});
    ASSERT_EQ(run.status, 0);
    // One constant serves the help text and the check on disk, so moving the page fails the test
    // until the help follows.
    const std::string page = "docs/formats/import-inputs.md";
    EXPECT_NE(run.out.find("What each format must hold to be recognised: " + page + "."), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::exists(ostrel::testing::sourceDir() + "/" + page));
}

// A full disk behind standard output loses the envelope: that run failed.
TEST(OstrelCLIProgram, AnEnvelopeThatCannotBeWrittenFailsTheRun) {
    // On Linux, writes to this device fail with "No space left on device". Systems without it skip
    // the test.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    CLIHome home;
    std::string errFile = home.path("stderr.txt");
    struct Row {
        const char* arguments;
        int status;
    };
    // spec would otherwise succeed, so the lost output turns its status into 1. The second command
    // already fails for want of a database and keeps its own status, 5. Standard error is the same
    // for both.
    const Row rows[] = {{"spec", 1}, {"meetings get 1 --db-path /nowhere/x.db", 5}};
    for (const auto& row : rows) {
        // The command goes through a shell for the sake of the redirections. HOME is set for that
        // one command, and the paths stand in single quotes, so none of them may contain such a
        // quote.
        std::string command = "HOME='" + home.home() + "' '" + ostrel::testing::cliBinary() + "' " + row.arguments +
                              " >/dev/full 2>'" + errFile + "'";
        // system returns a wait status, not the exit code: on Linux an exit with 5 arrives as
        // 1280. The exit code can be taken out only after WIFEXITED has confirmed a normal end.
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << row.arguments;
        EXPECT_EQ(WEXITSTATUS(status), row.status) << row.arguments;
        EXPECT_EQ(ostrel::testing::readFile(errFile),
                  "Error: Could not write to standard output: No space left on device\n")
            << row.arguments;
    }
}

// `command -v` ends with 0 when the shell finds the name; a failure to start the command gives
// another value and so counts as not installed.
bool installed(const std::string& shell) {
    return std::system(("command -v " + shell + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(OstrelCLIProgram, CompletionScriptsOfTheWholeTreePassTheShellSyntaxCheck) {
    CLIHome home;
    int checked = 0;
    for (const std::string shell : {"bash", "zsh", "fish"}) {
        auto run = home.run({"--generate-completion-script", shell});
        ASSERT_EQ(run.status, 0) << shell;
        // A nested command and an option show that the script reaches below the root. These checks
        // come before the test for the shell, so they run on machines that lack it too.
        EXPECT_NE(run.out.find("update-notes"), std::string::npos) << shell;
        EXPECT_NE(run.out.find("support-dir"), std::string::npos) << shell;
        if (!installed(shell)) continue;
        std::string file = home.path("completion." + shell);
        ostrel::testing::writeFile(file, run.out);
        // With -n the shells parse the script without running it.
        EXPECT_EQ(std::system((shell + " -n '" + file + "'").c_str()), 0) << shell;
        ++checked;
    }
    // Shells that are not installed are skipped above, so without this a machine with none of them
    // would pass with no syntax checked.
    EXPECT_GE(checked, 1) << "bash at least";
    auto bare = home.run({});
    EXPECT_EQ(bare.envelope()["command"], "ostrel-cli") << "the bare root is unchanged";
}

} // namespace
