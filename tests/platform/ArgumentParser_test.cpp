// Tests of the table-driven argument parser over a small tree: what each
// command line selects or refuses, number rules, help, usage text and the
// completion scripts.
#include "OstrelPlatform/ArgumentParser.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

using ostrel::platform::ArgumentDefinition;
using ostrel::platform::ArgumentParser;
using ostrel::platform::ArgumentValidationError;
using ostrel::platform::CommandDefinition;
using ostrel::platform::CompletionShell;
using ostrel::platform::ParsedArguments;
using ostrel::platform::ParseResult;
using ValueType = ArgumentDefinition::ValueType;

// Builds the tree the tests share: "tool" holds the group "things", with the leaves "list" and
// "get", and the leaf "echo". Children are completed before they are placed in their parent, and
// the parser is made last from the root. Names, placeholders and defaults here appear word for
// word in the expected messages and synopses below, so a change here needs the same change there.
ArgumentParser makeParser() {
    CommandDefinition root;
    root.name = "tool";
    root.abstract = "A tool.";

    CommandDefinition list;
    list.name = "list";
    list.abstract = "List things.";
    // The default is given as text, "10", and read back as the integer 10 when the option is
    // absent. The other two options have no default, so they can be told apart as not given.
    list.arguments = {ArgumentDefinition::option("limit", "n", "How many.", ValueType::integer, "10"),
                      ArgumentDefinition::option("ratio", "x", "A ratio.", ValueType::floating),
                      ArgumentDefinition::option("name", "text", "A name.")};

    CommandDefinition get;
    get.name = "get";
    get.abstract = "Get one.";
    get.arguments = {ArgumentDefinition::positional("id", "id", "The id.", ValueType::integer),
                     ArgumentDefinition::flag("stdin", "From stdin."),
                     ArgumentDefinition::option("file", "path", "From a file.")};
    // Runs a rule that the argument table cannot express. The two sides are equal when both
    // options are given or neither is, and both cases are refused; exactly one makes them differ
    // and passes.
    get.validate = [](const ParsedArguments& parsed) {
        if (parsed.flag("stdin") == parsed.has("file"))
            throw ArgumentValidationError("Use exactly one of --stdin or --file.");
    };

    CommandDefinition group;
    group.name = "things";
    group.abstract = "Things.";
    // A group that cannot run answers a bare "things" with its help instead of a run result.
    group.runnable = false;
    group.subcommands = {list, get};

    CommandDefinition echo;
    echo.name = "echo";
    echo.abstract = "Echo a word.";
    // The default makes the word optional, while the final true makes the folder required. Leaving
    // out "--folder" is therefore an error even when the word is given.
    echo.arguments = {
        ArgumentDefinition::positional("word", "word", "The word.", ValueType::string, "hello"),
        ArgumentDefinition::option("folder", "dir", "Required folder.", ValueType::string, std::nullopt, true)};

    root.subcommands = {group, echo};
    return ArgumentParser(root);
}

// One command line and its expected outcome. The id is printed when a check fails, to name the
// row.
struct Case {
    const char* id;
    std::vector<std::string> arguments;
    ParseResult::Kind kind;
    std::string message; // usage errors: the exact message
};

TEST(ArgumentParser, SelectsOrRefusesCommandLines) {
    // A separate value may not start with a dash, so "--limit -1" lacks its value while
    // "--limit=-1" runs. 9223372036854775808 is one above the largest signed 64-bit integer and is
    // refused, not clamped. A help flag wins even after an unknown option, but behind "--" it is
    // an ordinary word. Once "echo" is selected, "things" is its positional value and no longer a
    // command.
    const std::vector<Case> cases = {
        {"bare root runs", {}, ParseResult::Kind::run, ""},
        {"bare group shows help", {"things"}, ParseResult::Kind::help, ""},
        {"leaf runs", {"things", "list"}, ParseResult::Kind::run, ""},
        {"unknown subcommand", {"nope"}, ParseResult::Kind::usageError, "Unknown subcommand 'nope'"},
        {"unknown subcommand of group", {"things", "nope"}, ParseResult::Kind::usageError, "Unknown subcommand 'nope'"},
        {"option on group", {"things", "--limit", "3"}, ParseResult::Kind::usageError, "Unknown option '--limit'"},
        {"unknown option", {"things", "list", "--bogus"}, ParseResult::Kind::usageError, "Unknown option '--bogus'"},
        {"unknown short option", {"things", "list", "-x"}, ParseResult::Kind::usageError, "Unknown option '-x'"},
        {"value missing",
         {"things", "list", "--limit"},
         ParseResult::Kind::usageError,
         "Missing value for '--limit <n>'"},
        {"dash value needs =",
         {"things", "list", "--limit", "-1"},
         ParseResult::Kind::usageError,
         "Missing value for '--limit <n>'"},
        {"dash value with =", {"things", "list", "--limit=-1"}, ParseResult::Kind::run, ""},
        {"not an integer",
         {"things", "list", "--limit", "ten"},
         ParseResult::Kind::usageError,
         "The value 'ten' is invalid for '--limit <n>'"},
        {"integer overflow",
         {"things", "list", "--limit", "9223372036854775808"},
         ParseResult::Kind::usageError,
         "The value '9223372036854775808' is invalid for '--limit <n>'"},
        {"integer with blank",
         {"things", "list", "--limit", " 5"},
         ParseResult::Kind::usageError,
         "The value ' 5' is invalid for '--limit <n>'"},
        {"not a double",
         {"things", "list", "--ratio", "1,5"},
         ParseResult::Kind::usageError,
         "The value '1,5' is invalid for '--ratio <x>'"},
        {"flag with value",
         {"things", "get", "1", "--stdin=yes"},
         ParseResult::Kind::usageError,
         "The flag '--stdin' does not take a value"},
        {"missing positional",
         {"things", "get", "--stdin"},
         ParseResult::Kind::usageError,
         "Missing expected argument '<id>'"},
        {"extra positional",
         {"things", "get", "1", "2", "--stdin"},
         ParseResult::Kind::usageError,
         "Unexpected argument '2'"},
        {"validation neither",
         {"things", "get", "1"},
         ParseResult::Kind::usageError,
         "Use exactly one of --stdin or --file."},
        {"validation both",
         {"things", "get", "1", "--stdin", "--file", "a"},
         ParseResult::Kind::usageError,
         "Use exactly one of --stdin or --file."},
        {"validation one", {"things", "get", "1", "--file", "a"}, ParseResult::Kind::run, ""},
        {"missing required option",
         {"echo"},
         ParseResult::Kind::usageError,
         "Missing expected argument '--folder <dir>'"},
        {"positional named like a command stays a value",
         {"echo", "things", "--folder", "/f"},
         ParseResult::Kind::run,
         ""},
        {"help flag on leaf", {"things", "get", "--help"}, ParseResult::Kind::help, ""},
        {"short help flag before errors", {"things", "list", "--bogus", "-h"}, ParseResult::Kind::help, ""},
        {"help after terminator is a value", {"echo", "--folder", "/f", "--", "--help"}, ParseResult::Kind::run, ""},
        {"help subcommand", {"help", "things", "list"}, ParseResult::Kind::help, ""},
        {"help subcommand unknown", {"help", "nope"}, ParseResult::Kind::usageError, "Unknown subcommand 'nope'"},
        {"completion", {"--generate-completion-script", "bash"}, ParseResult::Kind::completionScript, ""},
        {"completion unknown shell",
         {"--generate-completion-script=tcsh"},
         ParseResult::Kind::usageError,
         "The value 'tcsh' is invalid for '--generate-completion-script <shell>'; pass bash, zsh or fish"},
    };
    // One parser serves all the rows, so a parse must leave nothing behind that changes the next
    // one.
    ArgumentParser parser = makeParser();
    for (const auto& c : cases) {
        ParseResult result = parser.parse(c.arguments);
        EXPECT_EQ(result.kind, c.kind) << c.id << ": " << result.message;
        // Only usage errors have their message compared; the other rows leave it empty and are
        // judged by their kind alone.
        if (c.kind == ParseResult::Kind::usageError) {
            EXPECT_EQ(result.message, c.message) << c.id;
        }
    }
}

TEST(ArgumentParser, FillsValuesDefaultsAndLastRepeatWins) {
    ArgumentParser parser = makeParser();
    // The limit is given twice, in both spellings, and the later 7 wins over 010. "--name="
    // supplies an empty value, and "inf" is accepted as a floating number.
    ParseResult result = parser.parse({"things", "list", "--limit", "010", "--limit=7", "--name=", "--ratio", "inf"});
    // Stops the test on a refused line, since the values read below mean something only after a
    // successful parse.
    ASSERT_EQ(result.kind, ParseResult::Kind::run) << result.message;
    EXPECT_EQ(result.arguments.commandPath, (std::vector<std::string>{"things", "list"}));
    EXPECT_EQ(result.arguments.integer("limit"), 7);
    // An option given as empty is present and holds an empty string. Further down, the same option
    // left out gives no value at all.
    EXPECT_EQ(result.arguments.optionalString("name"), std::string());
    EXPECT_TRUE(std::isinf(result.arguments.floating("ratio")));

    result = parser.parse({"things", "list", "--limit", "010"});
    // Read as octal, 010 would be 8; leading zeros are simply decimal digits here.
    EXPECT_EQ(result.arguments.integer("limit"), 10) << "no octal";
    result = parser.parse({"things", "list"});
    EXPECT_EQ(result.arguments.integer("limit"), 10);
    EXPECT_FALSE(result.arguments.optionalString("name").has_value());
    EXPECT_FALSE(result.arguments.has("ratio"));

    result = parser.parse({"echo", "--folder", "/f"});
    EXPECT_EQ(result.arguments.string("word"), "hello");
    // "--" ends the options, so "-5" fills the word. Without it a leading dash marks an option,
    // which is why "get -3" below is refused although its id is an integer.
    result = parser.parse({"echo", "--folder", "/f", "--", "-5"});
    EXPECT_EQ(result.arguments.string("word"), "-5");
    result = parser.parse({"things", "get", "-3", "--stdin"});
    EXPECT_EQ(result.kind, ParseResult::Kind::usageError) << "a negative positional needs --";
}

TEST(ArgumentParser, UsageAndHelpTexts) {
    ArgumentParser parser = makeParser();
    // The path leaves out the root, yet the text starts with "tool". Brackets mark what may be
    // left out. The rule that one of the two options is needed lives in the validation function,
    // so both appear as optional.
    EXPECT_EQ(parser.synopsis({"things", "get"}), "tool things get <id> [--stdin] [--file <path>]");
    EXPECT_EQ(parser.synopsis({"things"}), "tool things <subcommand>");
    // The word is bracketed because it has a default; the folder is required and stands bare.
    EXPECT_EQ(parser.synopsis({"echo"}), "tool echo [<word>] --folder <dir>");
    // The command path decides both the usage line and the help hint, so the user is sent to the
    // help of the command that failed, not to that of the root.
    EXPECT_EQ(parser.usageErrorText({"things", "get"}, "Use exactly one of --stdin or --file."),
              "Error: Use exactly one of --stdin or --file.\n"
              "Usage: tool things get <id> [--stdin] [--file <path>]\n"
              "  See 'tool things get --help' for more information.\n");
    // Needs no parser or command path: a failure unrelated to the command line gets the error line
    // alone, without usage.
    EXPECT_EQ(ArgumentParser::errorText("disk full"), "Error: disk full\n");

    // Help does not print anything by itself here; the parse result carries the text for the
    // caller to show.
    std::string help = parser.parse({"things", "list", "-h"}).text;
    EXPECT_NE(help.find("OVERVIEW: List things."), std::string::npos);
    EXPECT_NE(help.find("--limit <n>"), std::string::npos);
    EXPECT_NE(help.find("(default: 10)"), std::string::npos);
    EXPECT_NE(help.find("-h, --help"), std::string::npos);
    std::string rootHelp = parser.parse({"help"}).text;
    // The two leading blanks are the indent of a row in the command list. Commands must appear in
    // the order they were defined, with the built-in help after them.
    size_t things = rootHelp.find("  things");
    size_t echo = rootHelp.find("  echo");
    size_t helpRow = rootHelp.find("  help");
    EXPECT_TRUE(things < echo && echo < helpRow) << rootHelp;
}

// Writes the script to a temporary file and has the shell read it with -n, which checks the syntax
// without running the commands. Returns an empty string on success, otherwise the status and the
// shell's output, so comparing with "" prints the complaint when a test fails.
std::string shellCheck(const std::string& shell, const std::string& script) {
    ostrel::testing::TempDir dir;
    std::string file = dir / "completion";
    ostrel::testing::writeFile(file, script);
    // popen captures standard output only, and shells report syntax errors on standard error,
    // hence the redirect. The quotes keep a path with blanks in one piece.
    std::string command = shell + " -n '" + file + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    // fgets takes at most 511 characters at a time; a longer line arrives in pieces that the loop
    // joins again.
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    // Called after the output has been read to its end. It returns the wait status, not the plain
    // exit code, so an exit code of 2 typically shows as 512 in the message.
    int status = ::pclose(pipe);
    return status == 0 ? "" : "status " + std::to_string(status) + ": " + output;
}

// "command -v" is built into the shell that std::system starts and exits with 0 when it finds the
// name. The name goes into the command unquoted, so pass plain words only, as the callers below
// do.
bool installed(const std::string& shell) {
    return std::system(("command -v " + shell + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(ArgumentParser, CompletionScriptsPassTheirShellsSyntaxCheck) {
    ArgumentParser parser = makeParser();
    std::string bash = parser.completionScript(CompletionShell::bash);
    // "-o default" lets bash fall back to file names when the function offers no match.
    EXPECT_NE(bash.find("complete -o default -F _tool tool"), std::string::npos);
    // Looks for the case arm that moves from the node "things" to "things/list" on the word
    // "list", which shows that nested commands are reached too.
    EXPECT_NE(bash.find("\"things:list\") node=\"things/list\""), std::string::npos);
    // Bash is checked without asking whether it is installed, so this test needs it. Zsh and fish
    // are checked only where they are found.
    EXPECT_EQ(shellCheck("bash", bash), "");
    int checked = 1;
    if (installed("zsh")) {
        EXPECT_EQ(shellCheck("zsh", parser.completionScript(CompletionShell::zsh)), "");
        ++checked;
    }
    if (installed("fish")) {
        EXPECT_EQ(shellCheck("fish", parser.completionScript(CompletionShell::fish)), "");
        ++checked;
    }
    EXPECT_GE(checked, 1);
}

} // namespace
