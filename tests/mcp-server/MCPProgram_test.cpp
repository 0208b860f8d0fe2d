// The built ostrel-mcp over raw standard input and output, with HOME at a
// temporary folder: the command line, the banner, the line loop and what
// reaches the activity files under each attribution.
#include "OstrelMCP/MCPProgram.h"

#include <filesystem>
#include <sstream>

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

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out = ostrel::platform::text::split(text, "\n");
    if (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

class MCPProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(home / "Library/Application Support/Ostrel");
        writeTranscript(home / "Fixture/one.md", {.title = "Kickoff",
                                                  .date = "2026-04-01",
                                                  .participants = {"Ana"},
                                                  .turns = {{"Ana", "Let us start the launch plan."}}});
    }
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
    const std::vector<Row> rows = {
        {{}, home / "Documents/Ostrel"},
        {{"--transcripts-folder", "~/Fixture/../Fixture/"}, home / "Fixture"},
        {{"--transcripts-folder", "/a/b", "--transcripts-folder", "/c"}, "/a/b"},
        {{"--transcripts-folder", "-odd"}, std::filesystem::current_path().string() + "/-odd"},
        {{"--transcripts-folder=/a"}, home / "Documents/Ostrel"},
    };
    for (const Row& row : rows) {
        ProgramRun result = run(row.arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "ostrel-mcp 0.2.0 serving " + row.folder + "\n");
    }
}

TEST_F(MCPProgramTest, LineLoopOverRawStreams) {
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
    ASSERT_EQ(replies.size(), 10u) << result.out;
    EXPECT_EQ(replies[0].rfind(R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},)", 0), 0u);
    EXPECT_NE(replies[0].find(R"("protocolVersion":"2024-11-05")"), std::string::npos);
    EXPECT_EQ(
        replies[1],
        R"j({"error":{"code":-32600,"message":"Invalid request: expected a single JSON-RPC object (batches are not supported)"},"id":null,"jsonrpc":"2.0"})j");
    EXPECT_EQ(
        replies[2],
        R"({"error":{"code":-32700,"message":"Parse error: message is not valid JSON"},"id":null,"jsonrpc":"2.0"})");
    EXPECT_EQ(replies[3], replies[2]);
    EXPECT_EQ(replies[4],
              R"({"error":{"code":-32600,"message":"Invalid request: missing method"},"id":7,"jsonrpc":"2.0"})");
    EXPECT_EQ(replies[5],
              R"({"error":{"code":-32600,"message":"Invalid request: missing method"},"id":"a","jsonrpc":"2.0"})");
    EXPECT_EQ(replies[6], R"({"error":{"code":-32601,"message":"Method not found: nope"},"id":8,"jsonrpc":"2.0"})");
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
    const std::string calls =
        "{\"id\":1,\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":\"first\"}}}\n"
        "{\"id\":2,\"method\":\"initialize\",\"params\":{\"clientInfo\":{\"name\":\"  \"}}}\n"
        "{\"id\":3,\"method\":\"tools/call\",\"params\":{\"name\":\"list_participants\"}}\n"
        "{\"id\":4,\"method\":\"tools/call\",\"params\":{\"name\":\"unknown_tool\"}}\n";

    run({"--transcripts-folder", home / "Fixture"}, calls, {"OSTREL_CONNECT_PROBE=1", "OSTREL_TRIGGERED_RUN=1"});
    EXPECT_FALSE(std::filesystem::exists(support + "/agent-activity.json"));
    EXPECT_FALSE(std::filesystem::exists(support + "/agent-activity-log.jsonl"));

    run({"--transcripts-folder", home / "Fixture"}, calls, {"OSTREL_CONNECT_PROBE=true", "OSTREL_TRIGGERED_RUN=1"});
    Json counts = ostrel::platform::parseJson(ostrel::testing::readFile(support + "/agent-activity.json"));
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts.begin().value(), (Json{{"list_participants", 1}}));
    std::vector<std::string> feed = lines(ostrel::testing::readFile(support + "/agent-activity-log.jsonl"));
    ASSERT_EQ(feed.size(), 1u);
    Json entry = ostrel::platform::parseJson(feed[0]);
    EXPECT_EQ(entry["client"], "first"); // a later blank name keeps the first
    EXPECT_EQ(entry["tool"], "list_participants");
    EXPECT_EQ(entry["triggered"], true);
}

TEST(MCPProgramInProcessTest, AFailedWriteEndsTheLoopQuietly) {
    TempDir home;
    std::istringstream in("{\"id\":1,\"method\":\"ping\"}\n{\"id\":2,\"method\":\"ping\"}\n");
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    std::ostringstream err;
    EXPECT_EQ(MCPProgram::run({}, MCPProgram::Context{home.path(), {}}, ostrel::platform::now, in, out, err), 0);
    // The loop stopped at the first failed reply and left the rest unread.
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "{\"id\":2,\"method\":\"ping\"}");
}

} // namespace
