// The built ostrel-mcp over raw standard input and output, with HOME at a
// temporary folder: the command line, the banner, the line loop and what
// reaches the activity files under each attribution.
#include "OstrelMCP/MCPProgram.h"
#include "OstrelMCP/MCPServer.h"

#include <filesystem>
#include <sstream>

#include <pwd.h>

#include <gtest/gtest.h>

#include "McpTestSupport.h"
#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Text.h"

namespace {

using ostrel::MCPProgram;
using ostrel::platform::Json;
using ostrel::testing::ProgramRun;
using ostrel::testing::runProgram;
using ostrel::testing::TempDir;
using ostrel::testing::writeTranscript;

// Drives the MCP server through its standard streams and compares whole replies, the banner and
// the exit status. Most tests use a fixture that starts the built program with a temporary home:
// they write all requests at once, let the input end, then split the output into one JSON reply
// per line and match replies to requests by position. Two tests call MCPProgram::run in the
// process instead, because they need streams that fail in a chosen way. The help text here is
// compared byte for byte, so a change to the program's wording has to be made here as well.
const std::string kHelp =
    "ostrel-mcp 0.2.0 — MCP server (stdio) over the Ostrel transcript folder.\n"
    "\n"
    "Tools: search_meetings, read_meeting, list_participants — read-only over the speaker-labeled\n"
    ".md files Ostrel writes. The folder is resolved from output_folder_display_path in\n"
    "~/Library/Application Support/Ostrel/config.json (default: ~/Documents/Ostrel).\n"
    "\n"
    "Usage: ostrel-mcp [--transcripts-folder <path>]\n"
    "  --transcripts-folder <path>  Serve this folder instead of resolving Ostrel's config.\n"
    "  --version                    Print the server version and exit.\n"
    "\n"
    "Register with an MCP client, e.g. in .mcp.json:\n"
    "  { \"mcpServers\": { \"ostrel\": { \"command\": \"/Applications/Ostrel.app/Contents/MacOS/ostrel-mcp\" } } }\n";

// Drops only the empty piece after a final line feed: "a\nb\n" gives two lines, and so does
// "a\nb". Blank lines in between stay, so a stray empty line in the output would upset the reply
// counts.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out = ostrel::platform::text::split(text, "\n");
    if (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

// Asks the system's user database, so the expected home of root is not assumed to be /root. The
// name is copied out because the entry belongs to the C library, and a user that is not found
// gives an empty string.
std::string homeOf(const char* user) {
    const passwd* entry = ::getpwnam(user);
    return entry != nullptr ? std::string(entry->pw_dir) : std::string();
}

// `depth` levels of arrays.
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The id is null even when the refused line held one, since no id is taken from a line that was
// not accepted as JSON.
const std::string kParseError =
    R"({"error":{"code":-32700,"message":"Parse error: message is not valid JSON"},"id":null,"jsonrpc":"2.0"})";

// Every test gets its own home and scratch folder, so files one test leaves behind cannot reach
// another. Within one test the home lives on between runs, which the attribution test relies on.
class MCPProgramTest : public ::testing::Test {
protected:
    // Creates the support folder but no config.json, so a run without a folder argument falls back
    // to Documents/Ostrel under the home. The one transcript, with one speaker and the word
    // "launch", is why later searches and participant lists expect a total of 1.
    void SetUp() override {
        std::filesystem::create_directories(home / "Library/Application Support/Ostrel");
        writeTranscript(home / "Fixture/one.md", {.title = "Kickoff",
                                                  .date = "2026-04-01",
                                                  .participants = {"Ana"},
                                                  .turns = {{"Ana", "Let us start the launch plan."}}});
    }
    // Starts a new process on each call, so what one call learns from initialize is gone in the
    // next and only files in the home carry over.
    ProgramRun run(const std::vector<std::string>& arguments, const std::string& input = "",
                   const std::vector<std::string>& environment = {}) const {
        return runProgram(scratch, home.path(), arguments, input, environment);
    }
    TempDir home;
    TempDir scratch;
};

TEST_F(MCPProgramTest, CommandLine) {
    struct Row {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;
    };
    // Help wins over version, and version wins over serving a folder. In the last row the unknown
    // --verbose is passed over and the complaint is about the missing path. Usage errors exit with
    // 2 and write only to standard error.
    const std::vector<Row> rows = {
        {{"--help"}, 0, kHelp, ""},
        {{"-h"}, 0, kHelp, ""},
        {{"--version", "--help"}, 0, kHelp, ""},
        {{"--version"}, 0, "0.2.0\n", ""},
        {{"--transcripts-folder", "/x", "--version"}, 0, "0.2.0\n", ""},
        {{"--transcripts-folder"}, 2, "", "ostrel-mcp: --transcripts-folder requires a path\n"},
        {{"--verbose", "--transcripts-folder"}, 2, "", "ostrel-mcp: --transcripts-folder requires a path\n"},
    };
    for (const Row& row : rows) {
        ProgramRun result = run(row.arguments);
        const std::string label = ostrel::platform::text::join(row.arguments, " ");
        EXPECT_EQ(result.status, row.status) << label;
        EXPECT_EQ(result.out, row.out) << label;
        EXPECT_EQ(result.err, row.err) << label;
    }
}

TEST_F(MCPProgramTest, BannerNamesTheServedFolder) {
    struct Row {
        std::vector<std::string> arguments;
        std::string folder;
    };
    // The first --transcripts-folder wins over a later one, and its value may start with a dash.
    // The form with "=" is not recognised, so the default folder is served. Relative values are
    // expected under this test's own working directory, so the rows hold only while the program is
    // started in that same directory.
    const std::vector<Row> rows = {
        {{}, home / "Documents/Ostrel"},
        {{"--transcripts-folder", "~/Fixture/../Fixture/"}, home / "Fixture"},
        {{"--transcripts-folder", "/a/b", "--transcripts-folder", "/c"}, "/a/b"},
        {{"--transcripts-folder", "-odd"}, std::filesystem::current_path().string() + "/-odd"},
        {{"--transcripts-folder=/a"}, home / "Documents/Ostrel"},
        // "~name" is that user's home, as import expands it; an unknown user stays as written.
        {{"--transcripts-folder", "~root/x"}, homeOf("root") + "/x"},
        {{"--transcripts-folder", "~no-such-ostrel-user/x"},
         std::filesystem::current_path().string() + "/~no-such-ostrel-user/x"},
    };
    for (const Row& row : rows) {
        ProgramRun result = run(row.arguments);
        EXPECT_EQ(result.status, 0);
        // The input is empty, so the loop ends at once. The banner goes to standard error, which
        // leaves standard output to replies alone.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "ostrel-mcp 0.2.0 serving " + row.folder + "\n");
    }
}

TEST_F(MCPProgramTest, LineLoopOverRawStreams) {
    // Thirteen lines go in and ten replies come out: the two blank lines and the notification,
    // which has no id, get none. The lines also vary their ends: one closes with CR LF, one has
    // spaces around it, and the last has no line feed.
    const std::string input =
        "\n"
        " \t \n"
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"2024-11-05\","
        "\"clientInfo\":{\"name\":\"raw\"}}}\r\n"
        "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
        "[]\n"
        "5\n"
        "not json\n"
        "{\"id\":7}\n"
        "{\"id\":\"a\",\"method\":3}\n"
        "{\"id\":8,\"method\":\"nope\"}\n"
        "{\"id\":null,\"method\":\"ping\"}\n"
        "  "
        "{\"id\":9,\"method\":\"tools/"
        "call\",\"params\":{\"name\":\"search_meetings\",\"arguments\":{\"query\":\"launch\"}}}  \n"
        "{\"id\":10,\"method\":\"tools/list\"}"; // no final line feed
    ProgramRun result = run({"--transcripts-folder", home / "Fixture"}, input);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "ostrel-mcp 0.2.0 serving " + home / "Fixture" + "\n");
    std::vector<std::string> replies = lines(result.out);
    // Stops the test when the count is off, since the checks below index the replies by position.
    ASSERT_EQ(replies.size(), 10u) << result.out;
    EXPECT_EQ(replies[0].rfind(R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},)", 0), 0u);
    EXPECT_NE(replies[0].find(R"("protocolVersion":"2024-11-05")"), std::string::npos);
    EXPECT_EQ(
        replies[1],
        R"j({"error":{"code":-32600,"message":"Invalid request: expected a single JSON-RPC object (batches are not supported)"},"id":null,"jsonrpc":"2.0"})j");
    EXPECT_EQ(
        replies[2],
        R"({"error":{"code":-32700,"message":"Parse error: message is not valid JSON"},"id":null,"jsonrpc":"2.0"})");
    // The bare number 5 is valid JSON, yet it gets the same parse error as the line that is no
    // JSON at all, while the array above gets the message about batches.
    EXPECT_EQ(replies[3], replies[2]);
    // The id is echoed in its own type, the number 7 here and the string "a" next. A method that
    // is not a string, such as 3, counts as missing.
    EXPECT_EQ(replies[4],
              R"({"error":{"code":-32600,"message":"Invalid request: missing method"},"id":7,"jsonrpc":"2.0"})");
    EXPECT_EQ(replies[5],
              R"({"error":{"code":-32600,"message":"Invalid request: missing method"},"id":"a","jsonrpc":"2.0"})");
    EXPECT_EQ(replies[6], R"({"error":{"code":-32601,"message":"Method not found: nope"},"id":8,"jsonrpc":"2.0"})");
    // An id that is present but null still gets a reply; only a request without the id key is
    // treated as a notification.
    EXPECT_EQ(replies[7], R"({"id":null,"jsonrpc":"2.0","result":{}})");
    Json search = ostrel::platform::parseJson(replies[8]);
    EXPECT_EQ(search["id"], 9);
    EXPECT_EQ(search["result"]["structuredContent"]["meetings"][0]["path"], home / "Fixture/one.md");
    Json tools = ostrel::platform::parseJson(replies[9]);
    EXPECT_EQ(tools["result"]["tools"].size(), 3u);
    for (const std::string& reply : replies) {
        // Compact, sorted keys: a re-encoding gives the same line.
        EXPECT_EQ(ostrel::platform::writeJson(ostrel::platform::parseJson(reply)), reply);
    }
}

TEST_F(MCPProgramTest, AttributionDecidesWhatIsRecorded) {
    const std::string support = home / "Library/Application Support/Ostrel";
    // The second initialize carries a blank client name, and the last call names a tool the server
    // does not have. Neither may leave a mark in the activity files.
    const std::string calls =
        "{\"id\":1,\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":\"first\"}}}\n"
        "{\"id\":2,\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":\"  \"}}}\n"
        "{\"id\":3,\"method\":\"tools/call\",\"params\":{\"name\":\"list_participants\"}}\n"
        "{\"id\":4,\"method\":\"tools/call\",\"params\":{\"name\":\"unknown_tool\"}}\n";

    // This run has to come first: the next one creates both files in the same home, and their
    // absence could no longer be checked.
    run({"--transcripts-folder", home / "Fixture"}, calls, {"OSTREL_CONNECT_PROBE=1", "OSTREL_TRIGGERED_RUN=1"});
    EXPECT_FALSE(std::filesystem::exists(support + "/agent-activity.json"));
    EXPECT_FALSE(std::filesystem::exists(support + "/agent-activity-log.jsonl"));

    // The probe setting counts only when it is exactly 1. With "true" the run is recorded like an
    // ordinary one, and the other variable marks its entry as triggered.
    run({"--transcripts-folder", home / "Fixture"}, calls, {"OSTREL_CONNECT_PROBE=true", "OSTREL_TRIGGERED_RUN=1"});
    Json counts = ostrel::platform::parseJson(ostrel::testing::readFile(support + "/agent-activity.json"));
    ASSERT_EQ(counts.size(), 1u);
    // The outer object's single key is not checked, so its value is reached through begin(). The
    // inner object holds list_participants alone, which shows that the unknown tool was not
    // counted.
    EXPECT_EQ(counts.begin().value(), (Json{{"list_participants", 1}}));
    std::vector<std::string> feed = lines(ostrel::testing::readFile(support + "/agent-activity-log.jsonl"));
    ASSERT_EQ(feed.size(), 1u);
    Json entry = ostrel::platform::parseJson(feed[0]);
    EXPECT_EQ(entry["client"], "first"); // a later blank name keeps the first
    EXPECT_EQ(entry["tool"], "list_participants");
    EXPECT_EQ(entry["triggered"], true);
}

TEST_F(MCPProgramTest, ADeeplyNestedLineIsRefusedAndTheServerGoesOn) {
    struct Row {
        const char* label;
        std::string line;
        std::string reply; // "" for the search result checked below
    };
    // 150000 opening and as many closing brackets, far past what the server accepts, against 50
    // levels that it must still take.
    const std::string deep = nested(150000);
    const std::string shallow = nested(50);
    // Pastes the id and the arguments in as raw JSON text, so either can be a structure of any
    // depth.
    auto search = [](const std::string& id, const std::string& arguments) {
        return "{\"jsonrpc\":\"2.0\",\"id\":" + id +
               ",\"method\":\"tools/call\",\"params\":{\"name\":\"search_meetings\",\"arguments\":" + arguments + "}}";
    };
    // Deep nesting is tried in each place a client controls: params, tool arguments and the id.
    // Each deep row has a 50-level partner that must succeed, which shows that the depth is
    // refused and not the position. An array is even accepted as an id and echoed whole.
    const std::vector<Row> rows = {
        {"params deep", R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"x":)" + deep + "}}", kParseError},
        {"params 50 levels", R"({"jsonrpc":"2.0","id":2,"method":"ping","params":{"x":)" + shallow + "}}",
         R"({"id":2,"jsonrpc":"2.0","result":{}})"},
        {"arguments deep", search("3", "{\"query\":\"launch\",\"x\":" + deep + "}"), kParseError},
        {"arguments 50 levels", search("4", "{\"query\":\"launch\",\"x\":" + shallow + "}"), ""},
        {"id deep", R"({"jsonrpc":"2.0","id":)" + deep + R"(,"method":"ping"})", kParseError},
        {"id 50 levels", R"({"jsonrpc":"2.0","id":)" + shallow + R"(,"method":"ping"})",
         R"({"id":)" + shallow + R"(,"jsonrpc":"2.0","result":{}})"},
        {"next request", R"({"jsonrpc":"2.0","id":5,"method":"ping"})", R"({"id":5,"jsonrpc":"2.0","result":{}})"},
    };
    // All rows go to one process, so each reply after a refused line shows that the server
    // survived it.
    std::string input;
    for (const Row& row : rows) input += row.line + "\n";
    ProgramRun result = run({"--transcripts-folder", home / "Fixture"}, input);
    EXPECT_EQ(result.status, 0);
    std::vector<std::string> replies = lines(result.out);
    ASSERT_EQ(replies.size(), rows.size()) << result.err;
    for (size_t i = 0; i < rows.size(); ++i) {
        // An empty expected reply marks the search row, whose result is too long to spell out, so
        // a few of its fields are checked instead. The id 4 below is fixed to that row; a second
        // row with an empty reply would need its own check.
        if (!rows[i].reply.empty()) {
            EXPECT_EQ(replies[i], rows[i].reply) << rows[i].label;
            continue;
        }
        Json reply = ostrel::platform::parseJson(replies[i]);
        EXPECT_EQ(reply["id"], 4) << rows[i].label;
        EXPECT_EQ(reply["result"]["structuredContent"]["total"], 1) << rows[i].label;
    }
}

// A line longer than the server keeps is refused as not JSON, however well
// formed, and costs the server nothing it keeps: the next line is answered.
TEST_F(MCPProgramTest, ALineLongerThanTheServerKeepsIsRefusedAndTheServerGoesOn) {
    // Pads with blanks before the closing brace, so the line is valid JSON of exactly the given
    // size. The size must exceed the length of the opening text, or the unsigned subtraction would
    // wrap round to a huge count.
    auto ping = [](int id, size_t size) {
        std::string line = "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"method\":\"ping\"";
        line.append(size - line.size() - 1, ' ');
        return line + "}";
    };
    const size_t limit = ostrel::MCPServer::maxRequestBytes;
    // The first line has exactly the longest accepted size and the second one byte more, which
    // fixes the limit as inclusive. The third ends in CR LF, and the last is ended by the end of
    // the input instead of a line feed; both are still refused.
    const std::string input = ping(1, limit) + "\n" + ping(2, limit + 1) + "\n" + ping(3, limit + 1) + "\r\n" +
                              R"({"jsonrpc":"2.0","id":4,"method":"ping"})" + "\n" + ping(5, limit + 1);
    ProgramRun result = run({"--transcripts-folder", home / "Fixture"}, input);
    EXPECT_EQ(result.status, 0);
    const std::vector<std::string> replies = lines(result.out);
    // Refused lines are answered in their turn, so the order of replies matches the order of
    // requests even where the id is null.
    const std::vector<std::string> expected = {R"({"id":1,"jsonrpc":"2.0","result":{}})", kParseError, kParseError,
                                               R"({"id":4,"jsonrpc":"2.0","result":{}})", kParseError};
    EXPECT_EQ(replies, expected) << result.err;
}

// The served folder, the home folder or both named by bytes that are not
// UTF-8: looked up by those bytes, shown repaired in every message and path.
TEST_F(MCPProgramTest, PathsThatAreNotUTF8AreServedAndShownRepaired) {
    // A second temporary folder, to hold the home with the odd name apart from the fixture's own.
    TempDir homes;
    struct Row {
        const char* label;
        std::string home;
        std::vector<std::string> arguments;
        std::string folder; // as given
        std::string shown;  // as the server shows it
    };
    // The UTF-8 bytes of U+FFFD, which takes the place of bytes that do not decode.
    const std::string replacement = "\xEF\xBF\xBD";
    // The first row is the control: valid UTF-8 is shown unchanged. The last row passes no folder,
    // so the bad byte reaches the served path through the home alone.
    const std::vector<Row> rows = {
        {"UTF-8 folder",
         home.path(),
         {"--transcripts-folder", home / "dir-\xC3\xBC"},
         home / "dir-\xC3\xBC",
         home / "dir-\xC3\xBC"},
        {"folder not UTF-8",
         home.path(),
         {"--transcripts-folder", home / "dir-\xFF"},
         home / "dir-\xFF",
         home / ("dir-" + replacement)},
        {"home not UTF-8",
         homes / "j\xFCrgen",
         {},
         homes / "j\xFCrgen/Documents/Ostrel",
         homes / ("j" + replacement + "rgen/Documents/Ostrel")},
    };
    const std::string calls =
        "{\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"search_meetings\","
        "\"arguments\":{\"query\":\"launch\",\"include_content\":true}}}\n"
        "{\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"list_participants\"}}\n";
    for (const Row& row : rows) {
        // The transcript is copied to the path with its raw bytes, so a server that looked the
        // folder up by its repaired name would find nothing there.
        const std::string transcript = ostrel::testing::readFile(home / "Fixture/one.md");
        ostrel::testing::writeFile(row.folder + "/one.md", transcript);
        const std::string shownFile = row.shown + "/one.md";
        // Asks for the file by the path as shown, the form a client gets from a search, so the
        // server has to lead the repaired path back to the file with the raw bytes.
        const std::string read =
            "{\"id\":3,\"method\":\"tools/call\",\"params\":{\"name\":\"read_meeting\","
            "\"arguments\":{\"path\":" +
            ostrel::platform::writeJson(Json(shownFile)) + "}}}\n";
        // Calls runProgram directly because the fixture's run always passes the fixture's home,
        // and the last row needs another.
        ProgramRun result = runProgram(scratch, row.home, row.arguments, calls + read);
        EXPECT_EQ(result.err, "ostrel-mcp 0.2.0 serving " + row.shown + "\n") << row.label;
        std::vector<std::string> replies = lines(result.out);
        ASSERT_EQ(replies.size(), 3u) << row.label;
        Json search = ostrel::platform::parseJson(replies[0])["result"];
        ASSERT_EQ(search["structuredContent"]["total"], 1) << row.label << ": " << replies[0];
        EXPECT_EQ(search["structuredContent"]["meetings"][0]["path"], shownFile) << row.label;
        EXPECT_EQ(search["structuredContent"]["meetings"][0]["content"], transcript) << row.label;
        EXPECT_EQ(ostrel::platform::parseJson(replies[1])["result"]["structuredContent"]["total"], 1) << row.label;
        Json readReply = ostrel::platform::parseJson(replies[2])["result"];
        EXPECT_EQ(readReply["isError"], false) << row.label << ": " << replies[2];
        EXPECT_EQ(readReply["content"][0]["text"], transcript) << row.label;
    }
}

TEST_F(MCPProgramTest, EveryRequestOfAMissingFolderIsAnswered) {
    const std::string replacement = "\xEF\xBF\xBD";
    struct Row {
        std::string folder;
        std::string shown;
    };
    // A lone FF can never start a character, and C3 opens a two-byte character whose second byte
    // is absent. Each is shown as one replacement character, while the complete pair C3 A9 stays.
    const std::vector<Row> rows = {
        {home / "missing-caf\xC3\xA9", home / "missing-caf\xC3\xA9"},
        {home / "missing-\xFF", home / ("missing-" + replacement)},
        {home / "missing-\xC3", home / ("missing-" + replacement)},
    };
    const std::string calls =
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"search_meetings\"}}\n"
        "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\n";
    for (const Row& row : rows) {
        ProgramRun result = run({"--transcripts-folder", row.folder}, calls);
        EXPECT_EQ(result.err, "ostrel-mcp 0.2.0 serving " + row.shown + "\n");
        std::vector<std::string> replies = lines(result.out);
        ASSERT_EQ(replies.size(), 2u) << row.shown;
        Json failed = ostrel::platform::parseJson(replies[0]);
        EXPECT_EQ(failed["id"], 1);
        // The failure comes back as a tool result with isError set, not as a JSON-RPC error, and
        // the server goes on to answer the ping.
        EXPECT_EQ(failed["result"]["isError"], true);
        EXPECT_EQ(failed["result"]["content"][0]["text"],
                  "Transcript folder not found at " + row.shown +
                      ". Ostrel may not have recorded any meetings yet, or the folder moved — check "
                      "output_folder_display_path in ~/Library/Application Support/Ostrel/config.json.");
        EXPECT_EQ(replies[1], R"({"id":2,"jsonrpc":"2.0","result":{}})");
    }
}

TEST(MCPProgramInProcessTest, AFailedWriteEndsTheLoopQuietly) {
    TempDir home;
    std::istringstream in("{\"id\":1,\"method\":\"ping\"}\n{\"id\":2,\"method\":\"ping\"}\n");
    std::ostringstream out;
    // With badbit set every write to the stream fails, so the first reply is lost without the need
    // for a closed pipe.
    out.setstate(std::ios::badbit);
    std::ostringstream err;
    EXPECT_EQ(MCPProgram::run({}, MCPProgram::Context{home.path(), {}}, ostrel::platform::now, in, out, err), 0);
    // The loop stopped at the first failed reply and left the rest unread.
    std::string rest;
    // Works only if the loop takes one line at a time from the stream; a loop that read ahead
    // would have used up the second request.
    std::getline(in, rest);
    EXPECT_EQ(rest, "{\"id\":2,\"method\":\"ping\"}");
}

// Standard input that fails to read (a hung-up terminal) ends the loop once
// what was read is answered; it is never taken for a line still coming.
TEST(MCPProgramInProcessTest, AReadErrorEndsTheLoop) {
    // Gives one whole request and the start of another, then fails. A string stream would reach a
    // normal end of input instead, which is a different case.
    struct FailingInput : std::streambuf {
        std::string line = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n{\"id\":2";
        bool given = false;
        // The first call exposes the whole text at once; the second, made when that is used up,
        // throws. The stream's own read functions catch the exception and set badbit, so the
        // reader sees a failed read and not an end of file. The buffer points into the member
        // string, which therefore must not change while it is being read.
        int_type underflow() override {
            if (given) throw std::ios_base::failure("read error");
            given = true;
            setg(line.data(), line.data(), line.data() + line.size());
            return traits_type::to_int_type(line[0]);
        }
    };
    TempDir home;
    FailingInput input;
    std::istream in(&input);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(MCPProgram::run({}, MCPProgram::Context{home.path(), {}}, ostrel::platform::now, in, out, err), 0);
    // Compares the first output line only, so the test does not settle what the cut-off second
    // request gets.
    EXPECT_EQ(out.str().substr(0, out.str().find('\n')), R"({"id":1,"jsonrpc":"2.0","result":{}})");
}

} // namespace
