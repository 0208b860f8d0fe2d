// The server in-process: the JSON-RPC error table, the handshake, the tool
// definitions, every tool's result shape and argument handling, and what is
// recorded in the activity files for which calls.
#include "OstrelMCP/MCPServer.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "McpTestSupport.h"
#include "OstrelMCP/MCPProgram.h"
#include "OstrelMarkdownKit/AgentActivityFeed.h"
#include "OstrelMarkdownKit/AgentActivityLog.h"
#include "OstrelPlatform/FileLock.h"
#include "OstrelPlatform/Paths.h"
#include "OstrelPlatform/StagedWrites.h"
#include "SwapAtReopen.h"
#include "TwoProcesses.h"

namespace {

// Whole-file-system flushes this program asked for (the override below
// counts them and passes them on).
std::atomic<int> fileSystemFlushes{0};

} // namespace

// Defined in the test binary so that calls to syncfs land here instead of in the C library. It
// goes on through the raw system call, since calling ::syncfs would only recurse. The result and
// errno of the system call reach the caller unchanged.
extern "C" int syncfs(int fd) noexcept {
    fileSystemFlushes.fetch_add(1);
    return static_cast<int>(::syscall(SYS_syncfs, fd));
}

namespace {

// When set, the flush of a file, after `flushesBeforeSignal` others, first
// sends this signal to the process: it arrives once a temporary is written
// and before it takes its name.
std::atomic<int> signalAtFlush{0};
// How many flushes still pass before the one that signals. 0 means the very next flush, 1 the one
// after it. It is read and lowered only while signalAtFlush is set.
std::atomic<int> flushesBeforeSignal{0};

} // namespace

// Takes the place of the C library's fdatasync in the same way as syncfs above, so a test can stop
// the process between writing a temporary and renaming it.
extern "C" int fdatasync(int fd) {
    // fetch_sub returns the value before the subtraction. Starting from 1, the first flush sees 1
    // and passes, leaving 0; the second sees 0 and signals. With no signal set, the && stops first
    // and the counter stays as it is.
    if (const int signal = signalAtFlush.load(); signal != 0 && flushesBeforeSignal.fetch_sub(1) == 0) {
        // Disarmed before raising, so that a flush made while the signal is handled, or after it,
        // does not raise again.
        signalAtFlush = 0;
        ::raise(signal);
    }
    // A process that outlives the signal still gets its real flush.
    return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

namespace {

using ostrel::AgentActivityFeed;
using ostrel::AgentActivityLog;
using ostrel::MCPServer;
using ostrel::platform::Json;
using ostrel::testing::TempDir;
using ostrel::testing::TranscriptSpec;
using ostrel::testing::writeFile;
using ostrel::testing::writeTranscript;
using Attribution = MCPServer::ActivityAttribution;

// Each test gets its own home with a support folder, a transcript folder and a server bound to
// them, so counts and feed start empty. Most tests call toolCall directly, past the line parsing
// of handle, and then read the activity files back from the disk.
class MCPServerTest : public ::testing::Test {
protected:
    // Three of these files count as meetings: pricing, standup and untitled, newest first. The
    // other three are there to be left out, each for a different reason. Many expected totals
    // below rest on this set, so a file added here changes them.
    void SetUp() override {
        std::filesystem::create_directories(supportDirectory());
        writeTranscript(folder() + "/2026/pricing.md", {.title = "Pricing review",
                                                        .date = "2026-03-02",
                                                        .startedAt = "2026-03-02T10:00:00Z",
                                                        .participants = {"Ana Ruiz", "Speaker 2"},
                                                        .turns = {{"Ana Ruiz", "We should raise the pro price."},
                                                                  {"Speaker 2", "The price is low."}}});
        writeTranscript(folder() + "/standup.md", {.title = "Standup",
                                                   .date = "2026-03-01",
                                                   .participants = {"Bo"},
                                                   .turns = {{"Bo", "Nothing on pricing today."}}});
        // No title and no participants, although Bo speaks in it. Search must give an empty
        // participant list for it, the feed must fall back on the file name, and Bo's meeting
        // count must stay at 1.
        writeTranscript(folder() + "/untitled.md", {.date = "2026-02-01", .turns = {{"Bo", "Hello."}}});
        // A .md file in the right place but without the source marker: search skips it and
        // read_meeting refuses it.
        writeTranscript(folder() + "/foreign.md", {.title = "Foreign", .marker = false});
        writeTranscript(folder() + "/Memory/Skills/skill.md", {.title = "Skill"});
        // The opposite case: it has the marker but not the .md extension.
        writeFile(folder() + "/notes.txt", "source: Ostrel\n");
        // The home directory, then the folder to serve. The second value overrides the folder
        // named in config.json; ServedFolderFollowsTheConfiguration clears it to test the
        // configuration.
        server.resolver = {home.path(), folder()};
    }
    std::string folder() const { return home / "Ostrel"; }
    std::string supportDirectory() const { return home / "Library/Application Support/Ostrel"; }

    // Returns the whole reply object under id 1. A tool that fails still answers with "result" and
    // isError true; only protocol faults such as an unknown tool answer with "error".
    Json call(const std::string& tool, const Json& arguments = Json::object()) const {
        return server.toolCall(1, Json{{"name", tool}, {"arguments", arguments}});
    }
    // For calls that must succeed. The checks are EXPECT, since ASSERT cannot be used in a
    // function that returns a value. It does not fit read_meeting, whose result carries text
    // alone.
    Json structured(const std::string& tool, const Json& arguments = Json::object()) const {
        Json reply = call(tool, arguments);
        EXPECT_FALSE(reply["result"]["isError"].get<bool>()) << reply.dump();
        // The text is the same value, pretty-printed.
        EXPECT_EQ(ostrel::platform::parseJson(reply["result"]["content"][0]["text"].get<std::string>()),
                  reply["result"]["structuredContent"]);
        return reply["result"]["structuredContent"];
    }
    // For calls that must fail inside a tool: the message is the first text item, and no
    // structured value may come with it. The reply must hold "result", so protocol errors cannot
    // be passed here.
    std::string errorText(const Json& reply) const {
        EXPECT_TRUE(reply["result"]["isError"].get<bool>()) << reply.dump();
        EXPECT_FALSE(reply["result"].contains("structuredContent"));
        return reply["result"]["content"][0]["text"].get<std::string>();
    }
    // Loaded from the disk at each call, so it also shows what child processes have written.
    AgentActivityLog::Log counts() const {
        return AgentActivityLog::load(AgentActivityLog::fileURL(supportDirectory()));
    }
    std::vector<AgentActivityFeed::Entry> feed() const { return AgentActivityFeed::load(supportDirectory()); }
    // Summed over all days, so a test that runs across midnight still finds every call. A tool
    // that was never recorded gives 0.
    int64_t countOf(const std::string& tool) const {
        int64_t total = 0;
        for (const auto& [day, tools] : counts()) {
            auto found = tools.find(tool);
            if (found != tools.end()) total += found->second;
        }
        return total;
    }

    // The hidden temporaries in the support directory, sorted.
    std::vector<std::string> temporaries() const {
        std::vector<std::string> names;
        // Matches any staged file, whichever program it belongs to, because the clean-up test must
        // also see a foreign one survive.
        for (const auto& item : std::filesystem::directory_iterator(supportDirectory())) {
            std::string name = item.path().filename().string();
            if (name.find(".staged-") != std::string::npos) names.push_back(name);
        }
        // Directory order is unspecified; sorting lets tests compare the whole list.
        std::sort(names.begin(), names.end());
        return names;
    }
    // One list_participants call in a child process that gets `signal` at
    // its activity write number `write` (0: the count, 1: the feed entry);
    // the child's wait status.
    int callSignalledAtWrite(int signal, int write) const {
        // The fork gives the child its own copy of the server and of the two flush variables.
        // Arming them there leaves the flushes of the parent untouched.
        const pid_t child = ::fork();
        if (child == 0) {
            // A signal that is ignored stays ignored across a fork, and the child would then
            // survive it. For SIGKILL this call fails without effect, as that signal cannot be
            // changed anyway.
            std::signal(signal, SIG_DFL);
            flushesBeforeSignal = write;
            signalAtFlush = signal;
            // Normally the child does not return from this call. If it does, _exit ends it with
            // status 0, which callers see as "not signalled", and skips the destructors, so the
            // child does not clean up the home it shares with the parent.
            server.toolCall(1, Json{{"name", "list_participants"}, {"arguments", Json::object()}});
            ::_exit(0);
        }
        int status = 0;
        // For -1, WIFSIGNALED is false on Linux, so a failed fork or wait fails the caller's check
        // and cannot pass for the expected signal.
        if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
        return status;
    }

    TempDir home;
    MCPServer server{ostrel::platform::now, std::cerr};
};

TEST_F(MCPServerTest, ProtocolErrorsAndReplies) {
    struct Row {
        std::string line;
        // nullopt means that nothing may be written back. A message without "id" is a notification
        // and gets no answer even when its method is invalid: {"method":7} is met with silence,
        // {"id":7} with -32600. An "id" of null still counts as an id and is answered.
        std::optional<std::string> reply;
    };
    // An array is refused as a whole, empty or not, with a null id even if its elements carry ids.
    // Other values that are not objects, such as 5 or null, fall under the parse error instead.
    const std::string batch =
        R"j({"error":{"code":-32600,"message":"Invalid request: expected a single JSON-RPC object (batches are not supported)"},"id":null,"jsonrpc":"2.0"})j";
    const std::string parse =
        R"({"error":{"code":-32700,"message":"Parse error: message is not valid JSON"},"id":null,"jsonrpc":"2.0"})";
    // Replies are compared as exact text. Keys come out sorted at every level, so the id
    // {"b":1,"a":[]} returns as {"a":[],"b":1}. An id may be any JSON value and is echoed as that
    // value; method names are matched with their case.
    const std::vector<Row> rows = {
        {"[]", batch},
        {R"([{"id":1,"method":"ping"}])", batch},
        {"5", parse},
        {"\"ping\"", parse},
        {"null", parse},
        {"{not json", parse},
        {"{\"id\":1,\"method\":\"ping\"} trailing", parse},
        {"{\"id\":\"\xFF\",\"method\":\"ping\"}", parse},
        {R"({"id":7})",
         R"({"error":{"code":-32600,"message":"Invalid request: missing method"},"id":7,"jsonrpc":"2.0"})"},
        {R"({"id":"a","method":3})",
         R"({"error":{"code":-32600,"message":"Invalid request: missing method"},"id":"a","jsonrpc":"2.0"})"},
        {R"({"id":2,"method":"resources/list"})",
         R"({"error":{"code":-32601,"message":"Method not found: resources/list"},"id":2,"jsonrpc":"2.0"})"},
        {R"({"id":3,"method":"PING"})",
         R"({"error":{"code":-32601,"message":"Method not found: PING"},"id":3,"jsonrpc":"2.0"})"},
        {R"({"method":"ping"})", std::nullopt},
        {R"({"method":"tools/call","params":{"name":"search_meetings"}})", std::nullopt},
        {R"({"method":7})", std::nullopt},
        {R"({"id":null,"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":12345678901,"method":"ping","jsonrpc":"1.0"})", R"({"id":12345678901,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":1.5,"method":"ping","params":[1]})", R"({"id":1.5,"jsonrpc":"2.0","result":{}})"},
        {R"({"id":{"b":1,"a":[]},"method":"ping"})", R"({"id":{"a":[],"b":1},"jsonrpc":"2.0","result":{}})"},
        {R"({"id":4,"method":"tools/call","params":{}})",
         R"({"error":{"code":-32602,"message":"Invalid params: missing tool name"},"id":4,"jsonrpc":"2.0"})"},
        {R"({"id":5,"method":"tools/call","params":{"name":["x"]}})",
         R"({"error":{"code":-32602,"message":"Invalid params: missing tool name"},"id":5,"jsonrpc":"2.0"})"},
        {R"({"id":6,"method":"tools/call","params":{"name":"delete_meeting"}})",
         R"({"error":{"code":-32602,"message":"Unknown tool: delete_meeting. Available tools: search_meetings, read_meeting, list_participants"},"id":6,"jsonrpc":"2.0"})"},
    };
    for (const Row& row : rows) EXPECT_EQ(server.handle(row.line), row.reply) << row.line;
}

TEST_F(MCPServerTest, NestingIsCountedOutsideStringsUpToTheLimit) {
    const size_t limit = MCPServer::maxRequestDepth;
    // The request object is the first level; its "id" holds the rest.
    auto withId = [](size_t levels) {
        // withId(2) gives {"method":"ping","id":[[]]}, which is three levels deep. The depth is
        // therefore levels + 1, and limit - 1 is the largest argument that must pass.
        return R"({"method":"ping","id":)" + std::string(levels, '[') + std::string(levels, ']') + "}";
    };
    const std::string parse =
        R"({"error":{"code":-32700,"message":"Parse error: message is not valid JSON"},"id":null,"jsonrpc":"2.0"})";
    auto objects = [](size_t levels) {
        std::string value;
        // objects(2) gives {"a":{"a":0}}. Placed in "params" it too lies below the request object,
        // so the limit falls at the same argument as for withId.
        for (size_t i = 0; i < levels; ++i) value += R"({"a":)";
        return value + "0" + std::string(levels, '}');
    };
    // Three times the limit, all inside one string value, so counting even part of them would
    // refuse the line. The row that uses it goes on with an escaped quote, another bracket and an
    // escaped backslash: a scanner that took the escaped quote for the end of the string would
    // count that bracket.
    const std::string brackets(3 * limit, '[');
    struct Row {
        const char* label;
        std::string line;
        // True when the answer must be the parse error. Too much nesting is reported exactly like
        // invalid JSON, without the request's id.
        bool refused;
    };
    const std::vector<Row> rows = {
        {"at the limit", withId(limit - 1), false},
        {"one level more", withId(limit), true},
        {"objects count as well", R"({"method":"ping","id":1,"params":)" + objects(limit) + "}", true},
        {"objects at the limit", R"({"method":"ping","id":1,"params":)" + objects(limit - 1) + "}", false},
        {"brackets inside strings", R"({"method":"ping","id":1,"params":{"q":")" + brackets + R"(\"[\\"}})", false},
    };
    for (const Row& row : rows) {
        std::optional<std::string> reply = server.handle(row.line);
        ASSERT_TRUE(reply) << row.label;
        // The reply is cut for the message, because an accepted line echoes an id that can be as
        // deep as the limit.
        EXPECT_EQ(*reply == parse, row.refused) << row.label << ": " << reply->substr(0, 80);
    }
}

TEST(MCPServerReplyTest, AReplyThatCannotBeWrittenBecomesAnErrorForTheSameId) {
    // An object as id, to show that the substitute error keeps whatever id the failed reply had.
    const Json id = Json{{"n", 3}};
    // A value the writer refuses: text that is not UTF-8.
    const Json unwritable = Json{{"id", id}, {"jsonrpc", "2.0"}, {"result", Json{{"text", "\xFF"}}}};
    EXPECT_EQ(MCPServer::encode(unwritable), std::nullopt);
    // encode gives nullopt instead of a line, and replyLine then builds a -32603 error from the id
    // alone, so the client's request still gets an answer.
    EXPECT_EQ(
        MCPServer::replyLine(unwritable),
        R"({"error":{"code":-32603,"message":"Internal error: the reply could not be written as JSON"},"id":{"n":3},"jsonrpc":"2.0"})");
    const Json fine = Json{{"id", id}, {"jsonrpc", "2.0"}, {"result", Json::object()}};
    // When the reply can be written, replyLine adds nothing to what encode gives.
    EXPECT_EQ(MCPServer::replyLine(fine), MCPServer::encode(fine));
}

TEST_F(MCPServerTest, InitializeNegotiatesTheVersionAndKeepsTheClientName) {
    auto version = [&](const Json& params) {
        return server.initializeResult(params)["protocolVersion"].get<std::string>();
    };
    // The two older versions are echoed. A version the server does not know, one that is not a
    // string and a missing one are all answered with 2025-06-18, and none of them is an error.
    EXPECT_EQ(version({{"protocolVersion", "2024-11-05"}}), "2024-11-05");
    EXPECT_EQ(version({{"protocolVersion", "2025-03-26"}}), "2025-03-26");
    EXPECT_EQ(version({{"protocolVersion", "2099-01-01"}}), "2025-06-18");
    EXPECT_EQ(version({{"protocolVersion", 20241105}}), "2025-06-18");
    EXPECT_EQ(version(Json::object()), "2025-06-18");

    EXPECT_EQ(server.clientContext->name, std::nullopt);
    // Surrounding white space is trimmed before the name is kept.
    server.initializeResult({{"clientInfo", {{"name", "  claude-code \n"}}}});
    EXPECT_EQ(server.clientContext->name, "claude-code");
    // A blank name, a name that is not a string, a clientInfo that is not an object and a missing
    // one must all leave the earlier name in place, since feed entries are labelled with it.
    for (const Json& later : {Json{{"clientInfo", {{"name", " \n "}}}}, Json{{"clientInfo", {{"name", 3}}}},
                              Json{{"clientInfo", "x"}}, Json::object()}) {
        server.initializeResult(later);
        EXPECT_EQ(server.clientContext->name, "claude-code") << later.dump();
    }
    server.initializeResult({{"clientInfo", {{"name", "cursor"}}}});
    EXPECT_EQ(server.clientContext->name, "cursor");

    // The whole line as the client receives it. The instructions are taken from the server and
    // encoded here, so their wording can change without touching this test, while the server name,
    // title and version are pinned.
    EXPECT_EQ(
        server.handle(R"({"id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"),
        R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"instructions":)" +
            ostrel::platform::writeJson(Json(MCPServer::instructions())) +
            R"(,"protocolVersion":"2025-06-18","serverInfo":{"name":"ostrel-mcp","title":"Ostrel meeting transcripts","version":"0.2.0"}}})");
}

TEST(MCPServerAttributionTest, EnvironmentValues) {
    struct Row {
        std::map<std::string, std::string> environment;
        Attribution expected;
    };
    // Only the exact value "1" switches a variable on: "true", "yes" and " 1" do not. The probe
    // variable is looked at first and wins when both are set; with "true" it counts as unset, and
    // the triggered run shows through.
    const std::vector<Row> rows = {
        {{}, Attribution::user},
        {{{"OSTREL_CONNECT_PROBE", "1"}, {"OSTREL_TRIGGERED_RUN", "1"}}, Attribution::probe},
        {{{"OSTREL_CONNECT_PROBE", "true"}, {"OSTREL_TRIGGERED_RUN", "1"}}, Attribution::ostrelTriggered},
        {{{"OSTREL_TRIGGERED_RUN", "yes"}}, Attribution::user},
        {{{"OSTREL_CONNECT_PROBE", " 1"}}, Attribution::user},
    };
    for (const Row& row : rows) EXPECT_EQ(MCPServer::attributionFrom(row.environment), row.expected);
}

TEST(MCPServerToolsTest, Definitions) {
    const Json& tools = MCPServer::toolDefinitions();
    // ASSERT, because the checks below index the definitions by position.
    ASSERT_EQ(tools.size(), 3u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"search_meetings", "Search meeting transcripts"},
        {"read_meeting", "Read one meeting transcript"},
        {"list_participants", "List meeting participants"},
    };
    for (size_t i = 0; i < tools.size(); ++i) {
        const Json& tool = tools[i];
        EXPECT_EQ(tool["name"], expected[i].first);
        EXPECT_EQ(tool["title"], expected[i].second);
        // The four keys checked here and one more; a key added to a definition or dropped from it
        // fails here.
        EXPECT_EQ(tool.size(), 5u);
        EXPECT_EQ(tool["annotations"], MCPServer::readOnlyAnnotations());
        EXPECT_EQ(tool["inputSchema"]["type"], "object");
        EXPECT_TRUE(tool["inputSchema"]["properties"].is_object());
        // Only read_meeting, at index 1, has a required argument. For the other two the key must
        // be absent, not an empty list.
        EXPECT_EQ(tool["inputSchema"].contains("required"), i == 1);
    }
    EXPECT_EQ(tools[0]["inputSchema"]["properties"].size(), 8u);
    EXPECT_EQ(tools[0]["inputSchema"]["properties"]["sort"]["enum"], Json::array({"newest", "relevance"}));
    EXPECT_EQ(tools[1]["inputSchema"]["required"], Json::array({"path"}));
    EXPECT_EQ(
        MCPServer::readOnlyAnnotations(),
        (Json{{"readOnlyHint", true}, {"destructiveHint", false}, {"idempotentHint", true}, {"openWorldHint", false}}));
    const std::string line = *MCPServer::encode(tools);
    // The tool without arguments must still publish an empty object as its properties, not null
    // and not a missing key.
    EXPECT_NE(line.find(R"("inputSchema":{"properties":{},"type":"object"})"), std::string::npos);
    // The schemas state no defaults or bounds. Out-of-range values are put right by the server
    // instead, as the next test shows. The line break is in the list because the definitions must
    // encode to a single line.
    for (const char* word : {"\"default\"", "\"minimum\"", "\"maximum\"", "\n"}) {
        EXPECT_EQ(line.find(word), std::string::npos) << word;
    }
}

TEST_F(MCPServerTest, SearchArgumentsAndRows) {
    Json all = structured("search_meetings");
    EXPECT_EQ(all["total"], 3);
    EXPECT_EQ(all["count"], 3);
    EXPECT_EQ(all["offset"], 0);
    EXPECT_EQ(all["has_more"], false);
    EXPECT_EQ(all["sort"], "newest");
    const Json& first = all["meetings"][0];
    // Compared as a whole, which also proves that a row found without a query has no match_count
    // and no snippets.
    EXPECT_EQ(first, (Json{{"path", folder() + "/2026/pricing.md"},
                           {"title", "Pricing review"},
                           {"date", "2026-03-02"},
                           {"participants", {"Ana Ruiz", "Speaker 2"}},
                           {"duration_min", 30},
                           {"started_at", "2026-03-02T10:00:00Z"}}));
    // The oldest row is the untitled transcript: no participants gives an empty array, not a
    // missing key.
    EXPECT_EQ(all["meetings"][2]["participants"], Json::array());

    struct Row {
        const char* label;
        Json arguments;
        // The offset is the one echoed in the answer, after correction, not the one sent.
        int64_t count, offset;
        bool hasMore;
        std::string sort;
    };
    // A limit is cut to a whole number and raised to at least 1: 2.9 gives 2, and 0 or -3 give 1.
    // has_more then tells whether rows remain, as in 0 + 1 < 3. Values too big for 64 signed bits
    // saturate, so 18446744073709551615 becomes INT64_MAX. Strings and booleans count as not
    // given.
    const std::vector<Row> rows = {
        {"limit 0 gives one", {{"limit", 0}}, 1, 0, true, "newest"},
        {"negative limit gives one", {{"limit", -3}}, 1, 0, true, "newest"},
        {"fraction truncated", {{"limit", 2.9}}, 2, 0, true, "newest"},
        {"huge number saturates", {{"limit", 1e300}, {"offset", -1e300}}, 3, 0, false, "newest"},
        {"string ignored", {{"limit", "1"}}, 3, 0, false, "newest"},
        {"boolean ignored", {{"limit", true}, {"offset", true}}, 3, 0, false, "newest"},
        {"offset beyond total echoed", {{"offset", 9}}, 0, 9, false, "newest"},
        {"huge offset", {{"offset", 18446744073709551615ull}}, 0, INT64_MAX, false, "newest"},
        {"negative offset as 0", {{"offset", -2}}, 3, 0, false, "newest"},
        {"relevance in capitals", {{"sort", "RELEVANCE"}}, 3, 0, false, "relevance"},
        {"unknown sort", {{"sort", "oldest"}}, 3, 0, false, "newest"},
        {"sort not a string", {{"sort", 1}}, 3, 0, false, "newest"},
    };
    for (const Row& row : rows) {
        Json value = structured("search_meetings", row.arguments);
        EXPECT_EQ(value["count"], row.count) << row.label;
        EXPECT_EQ(value["meetings"].size(), static_cast<size_t>(row.count)) << row.label;
        EXPECT_EQ(value["offset"], row.offset) << row.label;
        EXPECT_EQ(value["has_more"], row.hasMore) << row.label;
        EXPECT_EQ(value["sort"], row.sort) << row.label;
        // The total counts all matches, whatever page was asked for, so it stays 3 even at offset
        // 9.
        EXPECT_EQ(value["total"], 3) << row.label;
    }

    // Both turns of the pricing transcript contain "price", which gives two matches but one
    // snippet. "Pricing" in its title and in the standup does not contain "price", so no other row
    // appears.
    Json priced = structured("search_meetings", {{"query", "price"}, {"sort", "relevance"}});
    ASSERT_EQ(priced["count"], 1);
    EXPECT_EQ(priced["meetings"][0]["match_count"], 2);
    EXPECT_EQ(priced["meetings"][0]["snippets"].size(), 1u);
    EXPECT_EQ(priced["meetings"][0]["snippet"], "**Ana Ruiz:** We should raise the pro price.");

    // A match only in a participant name: a row with match_count 0 and no snippet.
    Json byName = structured("search_meetings", {{"query", "ruiz"}});
    ASSERT_EQ(byName["count"], 1);
    EXPECT_EQ(byName["meetings"][0]["match_count"], 0);
    EXPECT_FALSE(byName["meetings"][0].contains("snippet"));
    EXPECT_FALSE(byName["meetings"][0].contains("snippets"));

    // The participant is compared without regard to case. date_from includes its own day, or the
    // standup of 2026-03-01 would be missing. A date_to that is not a string is ignored.
    Json filtered = structured("search_meetings", {{"participant", "BO"}, {"date_from", "2026-03-01"}, {"date_to", 5}});
    ASSERT_EQ(filtered["count"], 1);
    EXPECT_EQ(filtered["meetings"][0]["title"], "Standup");

    // The content is the complete file as it lies on the disk, not only its turns.
    Json withContent = structured("search_meetings", {{"query", "standup"}, {"include_content", true}});
    EXPECT_EQ(withContent["meetings"][0]["content"], ostrel::testing::readFile(folder() + "/standup.md"));
    // Only the JSON value true asks for the content; 1 and "true" are not converted.
    for (const Json& notTrue : {Json(1), Json("true"), Json(false)}) {
        Json value = structured("search_meetings", {{"query", "standup"}, {"include_content", notTrue}});
        EXPECT_FALSE(value["meetings"][0].contains("content")) << notTrue.dump();
    }
}

// The path is checked inside the folder, then its folder becomes a link to
// one outside holding a transcript of the same name: neither read_meeting
// nor include_content may serve that transcript.
TEST_F(MCPServerTest, AFolderSwappedForALinkAfterTheCheckServesNothingFromOutside) {
    const std::string outside = home / "outside";
    // The same file name, date and participant as the real transcript, but with a text of its own,
    // so the reply shows which of the two was read.
    writeTranscript(outside + "/2026/pricing.md", {.title = "Outside secret",
                                                   .date = "2026-03-02",
                                                   .startedAt = "2026-03-02T10:00:00Z",
                                                   .participants = {"Ana Ruiz"},
                                                   .turns = {{"Ana Ruiz", "The outside text on pricing."}}});
    struct Row {
        const char* what;
        std::string tool;
        Json arguments;
    };
    // "pro price" occurs only in the transcript inside the folder, so the search picks that file
    // before it comes to loading its content.
    for (const Row& row :
         {Row{"read_meeting", "read_meeting", Json{{"path", folder() + "/2026/pricing.md"}}},
          Row{"include_content", "search_meetings", Json{{"query", "pro price"}, {"include_content", true}}}}) {
        Json reply;
        {
            // Kept in a block of its own so that the swap object is gone before the folders are
            // put back below.
            const ostrel::testing::SwapAtReopen swap(folder() + "/2026", outside + "/2026", "pricing.md");
            reply = call(row.tool, row.arguments);
            // Without this check, a run in which the folder was never exchanged would prove
            // nothing about the swap.
            ASSERT_TRUE(swap.swapped()) << row.what;
        }
        // The whole reply is searched, so a leak in a snippet or in an error message would show as
        // well.
        EXPECT_EQ(reply.dump().find("outside text"), std::string::npos) << row.what << ": " << reply.dump();
        // For the search too the whole call becomes an error; the row is not just returned without
        // its content.
        EXPECT_TRUE(reply["result"]["isError"].get<bool>()) << row.what << ": " << reply.dump();
        // By now the name 2026 is the link, and remove deletes the link, not what it points at.
        // Renaming the real folder back gives the next row the same start.
        std::filesystem::remove(folder() + "/2026");
        std::filesystem::rename(folder() + "/2026.aside", folder() + "/2026");
    }
}

TEST_F(MCPServerTest, BlankQueryNeedsNoFolderButOtherSearchesDo) {
    server.resolver.overrideFolder = home / "missing";
    // A query of white space alone matches nothing, so the empty answer comes without looking at
    // the folder. The negative offset is still corrected to 0 in it.
    Json value = structured("search_meetings", {{"query", "   "}, {"offset", -4}});
    EXPECT_EQ(value, (Json{{"total", 0},
                           {"count", 0},
                           {"offset", 0},
                           {"has_more", false},
                           {"sort", "newest"},
                           {"meetings", Json::array()}}));
    // No query at all is a different case from a blank one: it lists every meeting and so needs
    // the folder.
    EXPECT_EQ(errorText(call("search_meetings")),
              "Transcript folder not found at " + home / "missing" +
                  ". Ostrel may not have recorded any meetings yet, or the folder moved — check "
                  "output_folder_display_path in ~/Library/Application Support/Ostrel/config.json.");
    // rfind with position 0 can match only at the start, which makes this a prefix check.
    EXPECT_EQ(errorText(call("list_participants")).rfind("Transcript folder not found at ", 0), 0u);
}

TEST_F(MCPServerTest, ReadMeeting) {
    const std::string path = folder() + "/2026/pricing.md";
    Json reply = call("read_meeting", {{"path", path}});
    // Whole equality again: the raw file is the only content, and there is no structuredContent.
    EXPECT_EQ(reply["result"],
              (Json{{"content", Json::array({Json{{"type", "text"}, {"text", ostrel::testing::readFile(path)}}})},
                    {"isError", false}}));
    // The title is found in the finished result, with no need to open the file again.
    EXPECT_EQ(MCPServer::titleFromReadResult(reply["result"]), "Pricing review");

    const std::string missingArgument =
        "Missing required argument 'path'. Pass the transcript path exactly as returned by search_meetings.";
    // Missing, empty and of the wrong type are one case to the client and get one message.
    for (const Json& arguments : {Json::object(), Json{{"path", ""}}, Json{{"path", 3}}}) {
        EXPECT_EQ(errorText(call("read_meeting", arguments)), missingArgument) << arguments.dump();
    }
    struct Row {
        std::string path;
        std::string message;
    };
    // The name begins with the folder's own path, ".../Ostrel", so a comparison of bare string
    // prefixes would wrongly take it to be inside.
    const std::string sibling = home / "Ostrel2/x.md";
    // A FIFO must not hang the server, and a link must not lead out of the folder.
    ASSERT_EQ(::mkfifo((folder() + "/fifo.md").c_str(), 0600), 0);
    writeTranscript(sibling, {.title = "Sibling"});
    std::filesystem::create_symlink(sibling, folder() + "/link.md");
    // Every message quotes the path as it was sent, with ".." left in, although the decision is
    // made on where it leads. The FIFO is reported just like a missing file, while the link is
    // refused as outside because its target is.
    const std::vector<Row> rows = {
        {sibling, "Refused: " + sibling +
                      " is outside the transcript folder. Pass a path exactly as returned by search_meetings."},
        {folder() + "/../Ostrel2/x.md",
         "Refused: " + folder() +
             "/../Ostrel2/x.md is outside the transcript folder. Pass a path exactly as returned by search_meetings."},
        {folder() + "/notes.txt",
         "Refused: " + folder() +
             "/notes.txt is not a .md transcript file. Pass a path exactly as returned by search_meetings."},
        {folder() + "/Memory/Skills/skill.md", "Refused: " + folder() +
                                                   "/Memory/Skills/skill.md is one of the user's skills, not a "
                                                   "meeting. Pass a path exactly as returned by search_meetings."},
        {folder() + "/foreign.md",
         "Refused: " + folder() + "/foreign.md is not a Ostrel transcript (no 'source: Ostrel')."},
        {folder() + "/gone.md",
         "No transcript at " + folder() +
             "/gone.md. It may have been renamed or filed into a subfolder — re-run search_meetings for a fresh path."},
        {folder() + "/fifo.md",
         "No transcript at " + folder() +
             "/fifo.md. It may have been renamed or filed into a subfolder — re-run search_meetings for a fresh path."},
        {folder() + "/link.md",
         "Refused: " + folder() +
             "/link.md is outside the transcript folder. Pass a path exactly as returned by search_meetings."},
    };
    for (const Row& row : rows)
        EXPECT_EQ(errorText(call("read_meeting", {{"path", row.path}})), row.message) << row.path;
}

// One huge file (sparse, 64 GB) in the folder, named by the search or sent
// to read_meeting, or as the configuration: each call answers as it does
// without it, the huge transcript left out like one that cannot be opened.
TEST_F(MCPServerTest, AHugeFileCostsOnlyItsOwnResult) {
    const Json searchAll = Json{{"query", "price"}, {"include_content", true}};
    // Taken before the huge files exist. The later answers must equal these in full, so a huge
    // transcript may not even add to the total.
    const Json baselineSearch = structured("search_meetings", searchAll);
    const Json baselineList = structured("search_meetings");
    const Json baselineParticipants = structured("list_participants");
    // The .md name in a served subfolder makes searches come across it.
    const std::string huge = folder() + "/2026/huge.md";
    ostrel::testing::writeSparseFile(huge, ostrel::testing::kHugeFileBytes);
    ostrel::testing::writeSparseFile(supportDirectory() + "/config.json", ostrel::testing::kHugeFileBytes);
    EXPECT_EQ(structured("search_meetings", searchAll), baselineSearch);
    EXPECT_EQ(structured("search_meetings"), baselineList);
    EXPECT_EQ(structured("list_participants"), baselineParticipants);
    EXPECT_EQ(errorText(call("read_meeting", {{"path", huge}})),
              "No transcript at " + huge +
                  ". It may have been renamed or filed into a subfolder — re-run search_meetings for a fresh path.");
}

// A path the kernel cannot open names no transcript: it is answered at once,
// without being resolved, whatever its length.
TEST_F(MCPServerTest, APathLongerThanTheKernelOpensIsAnsweredAtOnce) {
    // 4 KiB, 1 MiB and 8 MiB. Linux accepts at most 4096 bytes for a path, the closing null
    // included, so even the shortest of these cannot be opened.
    for (const size_t length : {size_t{4} << 10, size_t{1} << 20, size_t{8} << 20}) {
        // Starts inside the served folder and has no "..", so being outside cannot be the reason
        // for the answer.
        std::string sent = folder();
        while (sent.size() < length) sent += "/x";
        sent += ".md";
        const auto before = ostrel::platform::path::kernelLookups();
        const std::string text = errorText(call("read_meeting", {{"path", sent}}));
        // Not a single lookup may be made. A walk through the path piece by piece would cost
        // thousands of them here.
        EXPECT_EQ(ostrel::platform::path::kernelLookups().count, before.count) << length;
        EXPECT_EQ(text, "No transcript at " + sent +
                            ". It may have been renamed or filed into a subfolder — re-run search_meetings for a "
                            "fresh path.")
            << length;
    }
}

TEST_F(MCPServerTest, ListParticipants) {
    // An argument the tool does not know is ignored, not refused.
    Json value = structured("list_participants", {{"ignored", 1}});
    // Ana Ruiz, Bo and Speaker 2, with one meeting each. Bo's turn in the untitled transcript adds
    // nothing, because the count goes by the listed participants and not by the speakers.
    EXPECT_EQ(value["total"], 3);
    // Equal counts sort by name.
    EXPECT_EQ(value["participants"][1], (Json{{"name", "Bo"},
                                              {"meeting_count", 1},
                                              {"last_meeting_date", "2026-03-01"},
                                              {"last_meeting_title", "Standup"},
                                              {"is_generic_label", false}}));
    // Generic labels are marked but stay in the list.
    EXPECT_EQ(value["participants"][2]["name"], "Speaker 2");
    EXPECT_EQ(value["participants"][2]["is_generic_label"], true);
}

TEST_F(MCPServerTest, ActivityIsRecordedForSuccessfulCalls) {
    server.attribution = Attribution::ostrelTriggered;
    server.initializeResult({{"clientInfo", {{"name", "agent-x"}}}});
    call("search_meetings", {{"query", "  price \n"}});
    // A blank query succeeds with no rows, so it is both counted and fed, but its entry has no
    // detail.
    call("search_meetings", {{"query", " "}});
    call("read_meeting", {{"path", folder() + "/2026/../2026/pricing.md"}});
    call("read_meeting", {{"path", folder() + "/untitled.md"}});
    call("read_meeting", {{"path", ""}});                       // an error result: counted, not fed
    call("read_meeting", {{"path", folder() + "/foreign.md"}}); // refused: counted, not fed
    call("list_participants");
    server.toolCall(1, {{"name", "nope"}}); // neither

    EXPECT_EQ(countOf("search_meetings"), 2);
    // Two reads that worked, one without a path and one refused: the count takes them all.
    EXPECT_EQ(countOf("read_meeting"), 4);
    EXPECT_EQ(countOf("list_participants"), 1);
    EXPECT_EQ(countOf("nope"), 0);

    std::vector<AgentActivityFeed::Entry> entries = feed();
    // Two searches, two reads and one list, with the oldest entry first.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].tool, "search_meetings");
    EXPECT_EQ(entries[0].detail, "price");
    EXPECT_EQ(entries[1].detail, std::nullopt);
    EXPECT_EQ(entries[2].detail, "Pricing review");
    EXPECT_EQ(entries[2].path, folder() + "/2026/../2026/pricing.md"); // as the client sent it
    // With no title to show, the detail is the file name without its extension.
    EXPECT_EQ(entries[3].detail, "untitled");
    EXPECT_EQ(entries[4].tool, "list_participants");
    EXPECT_EQ(entries[4].path, std::nullopt);
    for (const auto& entry : entries) {
        EXPECT_TRUE(entry.triggered);
        EXPECT_EQ(entry.client, "agent-x");
    }
}

// A recorded call replaces its activity files without flushing the whole
// file system, whose cost is whatever other programs have left unwritten.
TEST_F(MCPServerTest, RecordingACallFlushesOnlyItsOwnFiles) {
    {
        // The count sees the platform's flushes.
        const int before = fileSystemFlushes.load();
        // A batch that is known to flush the file system serves as a control. If it were not
        // counted, the zero expected below would mean nothing.
        ostrel::platform::StagedWrites batch;
        batch.stage(home / "staged", "x");
        batch.publish([](size_t, const auto&) { return true; });
        ASSERT_EQ(fileSystemFlushes.load() - before, 1);
    }
    // Read again after the control, so that its flush is not charged to the calls.
    const int before = fileSystemFlushes.load();
    call("search_meetings", {{"query", "price"}});
    call("list_participants");
    EXPECT_EQ(fileSystemFlushes.load() - before, 0);
    EXPECT_EQ(countOf("search_meetings"), 1);
    EXPECT_EQ(countOf("list_participants"), 1);
    EXPECT_EQ(feed().size(), 2u);
}

// Servers of many agents record at once; every call is counted and fed.
TEST_F(MCPServerTest, ConcurrentServersLoseNoCall) {
    constexpr int servers = 16;
    constexpr int callsEach = 8; // 128 entries: all within the feed's 300
    // Real processes, not threads, so the servers can keep each other's records only through the
    // files they share.
    ASSERT_TRUE(ostrel::testing::runInProcesses(servers, [&](int index) {
        // Built in the child, with its own client name. Only the folders are those of the fixture.
        MCPServer own{ostrel::platform::now, std::cerr};
        own.resolver = server.resolver;
        own.initializeResult({{"clientInfo", {{"name", "agent-" + std::to_string(index)}}}});
        for (int i = 0; i < callsEach; ++i) {
            Json reply = own.toolCall(i, Json{{"name", "list_participants"}, {"arguments", Json::object()}});
            if (reply["result"].value("isError", false)) return false;
        }
        return true;
    }));
    // 16 * 8 = 128. An update lost between reading and replacing the count file would leave less.
    EXPECT_EQ(countOf("list_participants"), servers * callsEach);
    std::vector<AgentActivityFeed::Entry> entries = feed();
    ASSERT_EQ(entries.size(), static_cast<size_t>(servers * callsEach));
    std::map<std::string, int> byClient;
    // An entry without a client name would go under "", giving a 17th key and failing the size
    // check below.
    for (const auto& entry : entries) ++byClient[entry.client.value_or("")];
    EXPECT_EQ(byClient.size(), static_cast<size_t>(servers));
    for (const auto& [client, calls] : byClient) EXPECT_EQ(calls, callsEach) << client;
}

// A call that never ends (the server is killed first) was still counted:
// the count is on the disk before the tool runs, the feed entry after it.
TEST_F(MCPServerTest, CallIsCountedEvenWhenTheServerDiesBeforeItEnds) {
    // The child writes one byte once it has reached the point where it hangs, so the parent kills
    // it there and not after a guessed delay.
    int reached[2];
    ASSERT_EQ(::pipe(reached), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(reached[0]);
        int clockReads = 0;
        // The second reading dates the feed entry, once the tool has run:
        // there the server stops for good, as if the tool had hung.
        MCPServer hanging(
            [&] {
                // The first reading goes through, so the count can be written.
                if (++clockReads == 2) {
                    (void)!::write(reached[1], "x", 1);
                    // pause returns after a handled signal, so the loop keeps the child here until
                    // it is killed.
                    for (;;) ::pause();
                }
                return ostrel::platform::now();
            },
            std::cerr);
        hanging.resolver = server.resolver;
        hanging.toolCall(1, Json{{"name", "list_participants"}, {"arguments", Json::object()}});
        ::_exit(0);
    }
    ::close(reached[1]);
    char byte = 0;
    // The parent has closed its own writing end, so if the child ends without reaching the hang,
    // read returns 0 at the end of the pipe and does not wait forever.
    const bool hung = ::read(reached[0], &byte, 1) == 1;
    ::close(reached[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Checked only after the child has been killed and reaped, so a failure here leaves no process
    // behind.
    ASSERT_TRUE(hung);
    EXPECT_EQ(countOf("list_participants"), 1);
    EXPECT_TRUE(feed().empty());
}

// A server stopped while it writes an activity file drops the file's
// temporary, keeps the old file whole and then ends by the signal.
TEST_F(MCPServerTest, StopSignalDuringAnActivityWriteLeavesNoTemporary) {
    // Puts both files in place with one record each, so there is old content that must survive
    // every interrupted write.
    call("list_participants");
    int64_t counted = 1;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // Stopped at write 0, the count keeps its old value; stopped at write 1, the new count is
        // already in place. Over three signals the count therefore goes from 1 to 4, while the
        // feed stays at one entry.
        for (int write : {0, 1}) {
            SCOPED_TRACE("signal " + std::to_string(signal) + " at write " + std::to_string(write));
            const int status = callSignalledAtWrite(signal, write);
            // The process must end by the signal itself. Cleaning up and then exiting with a code
            // would hide the reason from whoever started the server.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "wait status " << status;
            EXPECT_EQ(temporaries(), std::vector<std::string>{});
            if (write == 1) ++counted; // the count was written before the feed's turn
            EXPECT_EQ(countOf("list_participants"), counted);
            EXPECT_EQ(feed().size(), 1u);
        }
    }
}

// A killed server's temporaries go at the start of a later session, but
// only once no live writer holds the support folder; a probe session and
// other programs' temporaries are left alone, and a temporary's name that
// is a link goes as a name: what it points at stays.
TEST_F(MCPServerTest, ALaterSessionClearsAKilledServersTemporaries) {
    // SIGKILL cannot be caught, so nothing is cleaned up and each run leaves one temporary: first
    // that of the count, then that of the feed.
    for (int write : {0, 1}) {
        const int status = callSignalledAtWrite(SIGKILL, write);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;
    }
    ASSERT_EQ(temporaries().size(), 2u);
    // Built like the server's own temporaries but for config.json, which other programs write.
    // Only the name of the target file tells them apart.
    const std::string foreign = ".config.json.staged-1-abcdef";
    writeFile(supportDirectory() + "/" + foreign, "{}");
    const std::string pointedAt = home / "outside.json";
    writeFile(pointedAt, "the user's");
    std::filesystem::create_symlink(pointedAt, supportDirectory() + "/." + std::string(AgentActivityLog::fileName) +
                                                   ".staged-1-abcdef");

    auto session = [&](std::map<std::string, std::string> environment) {
        // The empty input makes the session end at once, so what is seen is the clean-up at its
        // start.
        std::istringstream in;
        std::ostringstream out, err;
        return ostrel::MCPProgram::run({"--transcripts-folder", folder()},
                                       ostrel::MCPProgram::Context{home.path(), std::move(environment)},
                                       ostrel::platform::now, in, out, err);
    };
    {
        // A shared lock stands for another server in the middle of a write. The session must
        // neither wait for it nor fail, only leave the files: two temporaries, the foreign one and
        // the link make four.
        const ostrel::platform::FolderLock liveWriter = ostrel::platform::FolderLock::shared(supportDirectory());
        ASSERT_TRUE(liveWriter.isHeld());
        EXPECT_EQ(session({}), 0);
        EXPECT_EQ(temporaries().size(), 4u);
    }
    // The lock is free by now, so only the probe setting keeps the files in place.
    EXPECT_EQ(session({{"OSTREL_CONNECT_PROBE", "1"}}), 0);
    EXPECT_EQ(temporaries().size(), 4u);
    EXPECT_EQ(session({}), 0);
    EXPECT_EQ(temporaries(), std::vector<std::string>{foreign});
    EXPECT_EQ(ostrel::testing::readFile(pointedAt), "the user's");
    EXPECT_EQ(countOf("list_participants"), 1); // the second call's count was published
}

TEST_F(MCPServerTest, RecordingIsDatedByTheGivenClockAndWarnsOnTheGivenStream) {
    const ostrel::platform::Instant fixed{1772616600}; // 2026-03-04T09:30:00Z
    std::ostringstream warnings;
    MCPServer dated([fixed] { return fixed; }, warnings);
    dated.resolver = server.resolver;
    dated.toolCall(1, {{"name", "search_meetings"}, {"arguments", {{"query", "price"}}}});
    // The day depends on the local calendar of the machine, so it is worked out here and not
    // written as a fixed date.
    const std::string day = AgentActivityLog::dayKey(fixed, ostrel::platform::Calendar::current());
    // The whole log is compared: exactly one day, one tool and one call.
    EXPECT_EQ(counts(), (AgentActivityLog::Log{{day, {{"search_meetings", 1}}}}));
    ASSERT_EQ(feed().size(), 1u);
    EXPECT_EQ(feed()[0].ts, fixed);
    EXPECT_EQ(warnings.str(), "");

    // Folders in the files' places cannot be read, even by root.
    std::filesystem::remove(AgentActivityLog::fileURL(supportDirectory()));
    std::filesystem::remove(AgentActivityFeed::fileURL(supportDirectory()));
    std::filesystem::create_directory(AgentActivityLog::fileURL(supportDirectory()));
    std::filesystem::create_directory(AgentActivityFeed::fileURL(supportDirectory()));
    dated.toolCall(1, {{"name", "list_participants"}});
    // Both failures are reported, the count first, since it is written before the tool runs. Each
    // warning has a line of its own and tells what was not recorded.
    EXPECT_EQ(warnings.str(), "ostrel-mcp: " + AgentActivityLog::fileURL(supportDirectory()) +
                                  " exists but cannot be read; this call was not counted\n"
                                  "ostrel-mcp: the agent activity feed in " +
                                  supportDirectory() + " exists but cannot be read; this call was not added\n");
}

TEST_F(MCPServerTest, FailingSearchIsCountedButNotFed) {
    server.resolver.overrideFolder = home / "missing";
    // A search without a query, because a blank one would succeed even without the folder.
    call("search_meetings");
    EXPECT_EQ(countOf("search_meetings"), 1);
    EXPECT_TRUE(feed().empty());
}

TEST_F(MCPServerTest, ProbeRecordsNothingButWorks) {
    server.attribution = Attribution::probe;
    EXPECT_EQ(structured("search_meetings")["total"], 3);
    structured("list_participants");
    // The files must not exist at all; an empty file would already be a trace of the probe.
    EXPECT_FALSE(std::filesystem::exists(AgentActivityLog::fileURL(supportDirectory())));
    EXPECT_FALSE(std::filesystem::exists(AgentActivityFeed::fileURL(supportDirectory())));
}

TEST_F(MCPServerTest, UserRunWithoutClientName) {
    // No initialize came first, so no client name is known, and the entry says so with nullopt,
    // not with an empty string.
    call("list_participants");
    std::vector<AgentActivityFeed::Entry> entries = feed();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].triggered);
    EXPECT_EQ(entries[0].client, std::nullopt);
}

TEST_F(MCPServerTest, ServedFolderFollowsTheConfiguration) {
    // With no override the resolver turns to config.json.
    server.resolver.overrideFolder.reset();
    writeTranscript(home / "Calls/one.md", {.title = "Configured"});
    // The configuration below names the engine folder "Brain", so its Skills folder is the one to
    // leave out, in place of Memory/Skills.
    writeTranscript(home / "Calls/Brain/Skills/s.md", {.title = "Skill"});
    // "~" must stand for the home given to the resolver. The home of the user running the test
    // holds no such transcripts.
    writeFile(supportDirectory() + "/config.json",
              R"({"output_folder_display_path": "~/Calls", "engine_folder_name": "Brain"})");
    Json value = structured("search_meetings");
    // Only the configured folder is served: the skill is left out, and the three meetings of the
    // fixture do not appear.
    ASSERT_EQ(value["count"], 1);
    EXPECT_EQ(value["meetings"][0]["title"], "Configured");
}

} // namespace
