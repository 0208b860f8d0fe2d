// Tests of key simulate (the selection grammar, the refusal, the plan against
// scanned meetings, the account name) and key stats over the key-press log.
#include "OstrelCLI/KeyCommand.h"

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "CLITestSupport.h"
#include "OstrelCLI/CLIError.h"
#include "OstrelCLI/Envelopes.h"
#include "OstrelPlatform/Account.h"

namespace {

using ostrel::KeySimulateCommand;
using ostrel::testing::CLIHome;
using ostrel::testing::writeFile;

// The value is split at colons, and pieces that are empty or no whole number drop out. Exactly two
// numbers must be left, with 0 <= start <= end <= length. So ":+4:15:" gives 4 and 15, "1:2:3"
// leaves three numbers and "4" leaves one, and both of those are refused.
TEST(KeySimulateCommand, SelectionGrammar) {
    struct Row {
        const char* value;
        int64_t length;
        std::optional<std::pair<int64_t, int64_t>> expected;
    };
    // The length matters as much as the text: "4:15" is accepted at length 15 because the end may
    // equal it, while "4:16" is not. The twenty-digit number does not fit 64 bits, so it drops out
    // like a word and leaves 1 and 2.
    const std::vector<Row> rows = {
        {"4:15", 15, std::make_pair(4, 15)},
        {"4::15", 15, std::make_pair(4, 15)},
        {"x:4:15", 15, std::make_pair(4, 15)},
        {":+4:15:", 15, std::make_pair(4, 15)},
        {"0:0", 0, std::make_pair(0, 0)},
        {"=-1:5", 15, std::nullopt},
        {"-1:5", 15, std::nullopt},
        {"9:4", 15, std::nullopt},
        {"4", 15, std::nullopt},
        {"1:2:3", 15, std::nullopt},
        {"4:16", 15, std::nullopt},
        {"4: 15", 15, std::nullopt},
        {"+-4:15", 15, std::nullopt},
        // A piece with two signs is no number and drops out like "x".
        {"4:+-0:15", 15, std::make_pair(4, 15)},
        {"4:-+0:15", 15, std::make_pair(4, 15)},
        {"4:++0:15", 15, std::make_pair(4, 15)},
        {"4:+:-:15", 15, std::make_pair(4, 15)},
        {"0x4:15", 15, std::nullopt},
        {"99999999999999999999:1:2", 15, std::make_pair(1, 2)},
        {"", 15, std::nullopt},
    };
    // The value is streamed into the failure message because every row shares this one assertion.
    for (const auto& row : rows)
        EXPECT_EQ(KeySimulateCommand::selection(row.value, row.length), row.expected) << row.value;
}

// The command in process, with the account's name pinned.
struct InProcess {
    // Both sinks belong to the result, so what the handler wrote can still be read after the call
    // has returned.
    ostrel::StringSink out, err;
    int status = 0;
    // Parsing throws when the output is empty or is not one JSON document, so check status before
    // relying on the envelope.
    nlohmann::json envelope() const { return nlohmann::json::parse(out.text); }
};

// Runs the handler without starting the program: it builds a one-command tree, parses the options
// against it, looks the handler up by path and calls it. The account name comes from the lambda,
// so the result does not depend on who runs the tests.
InProcess simulate(const std::vector<std::string>& options, const std::string& accountName) {
    ostrel::CommandNode root;
    root.definition.name = "ostrel-cli";
    root.children = {ostrel::KeyCommand::node([accountName] { return accountName; })};
    ostrel::platform::ArgumentParser parser(ostrel::definitionTree(root));
    std::vector<std::string> arguments{"key", "simulate"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    auto parsed = parser.parse(arguments);
    InProcess result;
    // A function that returns a value cannot use ASSERT, so a parse failure is recorded here and
    // the code goes on.
    EXPECT_EQ(parsed.kind, ostrel::platform::ParseResult::Kind::run) << parsed.message;
    std::map<std::string, ostrel::CommandHandler> handlers;
    ostrel::collectHandlers(root, "", handlers);
    // The reader answers any request for standard input with empty text, so a handler cannot block
    // waiting for it.
    ostrel::CommandIO io{result.out, result.err, [](size_t) { return std::optional<std::string>(""); }, arguments,
                         false};
    // A CLIError becomes the exit status and nothing more. Any other exception leaves this
    // function and fails the calling test.
    try {
        // The path leaves out the root's own name. If the command were renamed, at() would throw
        // instead of calling nothing.
        handlers.at("key simulate")(parsed.arguments, ostrel::GlobalOptions::from(parsed.arguments).context(), io);
    } catch (const ostrel::CLIError& error) {
        result.status = error.exitStatus();
    }
    return result;
}

TEST(KeySimulateCommand, SelectionErrorsComeFirstAndRefusalsReadNothing) {
    CLIHome home;
    // The field is 15 units long, so 4:16 ends one past it. This application is refused with
    // status 0 further down, so status 4 here shows that the selection is checked before the
    // refusal.
    auto bad =
        home.run({"key", "simulate", "--app", "com.ostrel.app", "--field", "The brand audit", "--selection", "4:16"});
    EXPECT_EQ(bad.status, 4);
    // The whole error is compared. Its fix repeats the field and the start and puts the end at the
    // field's length, 15.
    EXPECT_EQ(bad.envelope()["error"],
              nlohmann::json({{"code", "invalid_input"},
                              {"message", "--selection must be start:end inside the field."},
                              {"fix", R"(ostrel-cli key simulate --field "The brand audit" --selection 4:15)"}}));

    // An emoji is two UTF-16 units: "a😀" is three long.
    EXPECT_EQ(home.run({"key", "simulate", "--field", "a\U0001F600", "--selection", "0:3"}).status, 0);
    // The pair pins the unit of counting: by code points the text would be two long and 0:3 would
    // fail, by UTF-8 bytes it would be five long and 0:4 would pass.
    EXPECT_EQ(home.run({"key", "simulate", "--field", "a\U0001F600", "--selection", "0:4"}).status, 4);

    // A refusal is a successful answer, not an error. The support directory named here is never
    // created by the test.
    auto refused = home.run({"key", "simulate", "--app", "com.ostrel.app", "--support-dir", home.path("s")});
    ASSERT_EQ(refused.status, 0) << refused.err;
    EXPECT_EQ(refused.envelope()["command"], "key simulate");
    // Comparing the whole object also proves that no match, kind or landing is present in a
    // refusal.
    EXPECT_EQ(refused.envelope()["data"], nlohmann::json({{"refused", "ostrel"},
                                                          {"choices", nlohmann::json::array()},
                                                          {"phases", nlohmann::json::array()},
                                                          {"schemaVersion", 1}}));
}

// Hannah Cole is a participant in every meeting made here, and the one transcript line is spoken
// by the other person. Tests can therefore take her as the user and the other name as the one to
// be found.
std::string meeting(const std::string& title, const std::string& date, const std::string& person) {
    return "---\ntitle: " + title + "\ndate: " + date + "\nparticipants:\n  - Hannah Cole\n  - " + person +
           "\nsource: Ostrel\n---\n\n## Transcript\n\n**" + person + ":** Hello there.\n";
}

TEST(KeySimulateCommand, PlansAgainstTheScannedMeetings) {
    CLIHome home;
    std::string folder = home.path("t");
    writeFile(folder + "/orvane.md", meeting("Brand audit kickoff", "2026-12-01", "Orvane Valdt"));
    std::string support = home.path("s");
    // The command learns the transcripts folder from this file, so it must be written before the
    // run.
    writeFile(support + "/config.json", nlohmann::json({{"output_folder_display_path", folder}}).dump());

    // The window title shares no word with the meeting's title, so the match has to come through
    // the participant Orvane Valdt. The date is fixed with --now to the day after the meeting.
    auto run = simulate({"--support-dir", support, "--title", "Orvane Valdt (DM)", "--now", "2026-12-02", "--field", "",
                         "--draft", "Hi"},
                        "Hannah Cole");
    ASSERT_EQ(run.status, 0) << run.err.text;
    auto data = run.envelope()["data"];
    // A scanned meeting is identified by the full path of its file.
    EXPECT_EQ(
        data["matched"],
        nlohmann::json({{"id", folder + "/orvane.md"}, {"title", "Brand audit kickoff"}, {"date", "2026-12-01"}}));
    // An empty field leaves nothing to keep or replace, so the draft lands unchanged.
    EXPECT_EQ(data["kind"], "empty");
    EXPECT_EQ(data["landing"], "Hi");
    EXPECT_TRUE(data.contains("source"));
    EXPECT_FALSE(data.contains("refused"));
    EXPECT_EQ(data["phases"].front(), "looking");

    // Without a folder the press is planned against nothing.
    auto empty = simulate({"--support-dir", home.path("none"), "--title", "Orvane Valdt (DM)", "--now", "x"}, "");
    ASSERT_EQ(empty.status, 0);
    EXPECT_FALSE(empty.envelope()["data"].contains("matched"));
    EXPECT_EQ(empty.envelope()["data"]["choices"], nlohmann::json::array());
    EXPECT_FALSE(empty.envelope()["data"].contains("landing")) << "no --draft, no landing";
}

// The account's name stands in for a missing user name and is the user's
// other name: meetings where only that name speaks to one person read as a 1:1.
TEST(KeySimulateCommand, TheAccountNameIsTheUser) {
    CLIHome home;
    std::string folder = home.path("t");
    writeFile(folder + "/a.md", meeting("Sync", "2026-12-01", "Orvane Valdt"));
    std::string support = home.path("s");
    // A user name of one space counts as missing, which is what lets the account name take its
    // place.
    writeFile(support + "/config.json",
              nlohmann::json({{"output_folder_display_path", folder}, {"user_name", " "}}).dump());
    // The two runs differ in the account name alone, so any difference in their data comes from
    // it.
    auto asHannah =
        simulate({"--support-dir", support, "--title", "Hannah Cole", "--now", "2026-12-02"}, "Hannah Cole");
    auto asOther =
        simulate({"--support-dir", support, "--title", "Hannah Cole", "--now", "2026-12-02"}, "Someone Else");
    EXPECT_NE(asHannah.envelope()["data"], asOther.envelope()["data"])
        << "the user's own name in the title must not pick a meeting for the user";
    EXPECT_FALSE(asHannah.envelope()["data"].contains("matched"));
    // This asks the real account of the machine running the tests, not the pinned name, so it
    // checks a property and not a value.
    EXPECT_EQ(ostrel::platform::accountFullName().find(','), std::string::npos) << "GECOS ends at its first comma";
}

TEST(KeyStatsCommand, CountsTheLogPerApplication) {
    CLIHome home;
    std::string support = home.path("s");
    // Runs the command and checks status and command name for each caller, then returns the run so
    // that the caller can examine its data.
    auto stats = [&](const std::vector<std::string>& options) {
        std::vector<std::string> arguments{"key", "stats"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        auto run = home.run(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.envelope()["command"], "key stats");
        return run;
    };
    // A log that does not exist counts as zero presses and is no error.
    EXPECT_EQ(stats({"--support-dir", support}).envelope()["data"],
              nlohmann::json({{"presses", 0}, {"apps", nlohmann::json::array()}, {"schemaVersion", 1}}));

    // The extra text goes in before the closing brace as raw JSON, so it must start with a comma
    // or be empty.
    auto line = [](const std::string& bundle, const std::string& extra) {
        return R"({"bundleID":")" + bundle +
               R"(","outcome":"inserted","partialRead":false,"at":"2026-12-01T10:00:00Z")" + extra + "}\n";
    };
    writeFile(support + "/key-presses.jsonl", line("com.a", R"(,"kind":"pull")") + line("com.a", R"(,"kind":"pull")"));
    auto pulls = stats({"--support-dir", support}).envelope()["data"];
    EXPECT_EQ(pulls["presses"], 2);
    // Pulls count in the total but not in the application's own presses: two log lines give a
    // total of 2, with 0 presses and 2 pulled for com.a.
    EXPECT_EQ(pulls["apps"][0]["presses"], 0);
    EXPECT_EQ(pulls["apps"][0]["pulled"], 2);
    EXPECT_FALSE(pulls["apps"][0].contains("medianToMeetingNamed"));

    // The line that is not JSON is skipped without stopping the count: two for com.b and one for
    // com.c give 3.
    writeFile(home.path("x/key-presses.jsonl"), line("com.b", R"(,"toMeetingNamed":1.5)") +
                                                    line("com.b", R"(,"toMeetingNamed":2.5,"source":"meeting")") +
                                                    "not json\n" + line("com.c", ""));
    // With --db-path the log is looked for beside the named database, which itself need not exist.
    auto run = stats({"--db-path", home.path("x/y.db")});
    auto data = run.envelope()["data"];
    EXPECT_EQ(run.envelope()["meta"]["dbPath"], home.path("x/y.db"));
    EXPECT_EQ(data["presses"], 3);
    EXPECT_EQ(data["apps"][0]["bundleID"], "com.b");
    // The median of 1.5 and 2.5 is 2. The raw text is searched because a parsed 2.0 would compare
    // equal to 2.
    EXPECT_NE(run.out.find("\"medianToMeetingNamed\" : 2,"), std::string::npos) << "2, not 2.0";
    // One of the two com.b lines names a source, and the line without one is not counted under
    // any.
    EXPECT_EQ(data["apps"][0]["sources"], nlohmann::json({{"meeting", 1}}));
}

} // namespace
