// Tests of CLIError's codes and statuses and of the envelope writer: key
// order, escaped slashes, the trailing line feed, and a value that cannot
// be encoded (which fails the run instead of passing as success).
#include "OstrelCLI/Envelopes.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "OstrelCLI/CLIError.h"
#include "OstrelCLI/OstrelCLI.h"
#include "OstrelPlatform/Regex.h"

namespace {

using ostrel::CLIError;
using ostrel::CommandIO;
using ostrel::StringSink;
using ostrel::platform::Json;

// Each factory of CLIError fixes a code and an exit status as a pair. Since the message is "m" in
// each row, only the factory can make the difference.
TEST(CLIError, CodesAndStatusesByCase) {
    struct Row {
        CLIError error;
        const char* code;
        int status;
    };
    const Row rows[] = {
        {CLIError::invalidInput("m"), "invalid_input", 4},
        {CLIError::notFound("m"), "not_found", 3},
        {CLIError::databaseUnavailable("m"), "database_unavailable", 5},
        {CLIError::databaseError("m"), "database_error", 6},
        {CLIError::appUnreachable("m"), "app_unreachable", 7},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.error.code(), row.code);
        EXPECT_EQ(row.error.exitStatus(), row.status) << row.code;
    }
    // The whole object is compared, so an added key, such as an empty "fix", fails here just as a
    // wrong value would.
    EXPECT_EQ(CLIError::notFound("gone").errorBody().toJson(), Json({{"code", "not_found"}, {"message", "gone"}}))
        << "no fix key without a fix";
    EXPECT_EQ(CLIError::notFound("gone", "look").errorBody().toJson()["fix"], "look");
}

// The layout is checked on the raw text, because parsing would hide the spacing, the slash escapes
// and the order of the keys. Only the values are read from the parsed envelope.
TEST(Envelopes, SuccessIsPrettySortedEscapedAndEndsInOneLineFeed) {
    StringSink out, err;
    CommandIO io{out, err, nullptr, {}, false};
    ostrel::emitSuccess(io, "ostrel-cli info", Json({{"path", "/a/b"}, {"word", "Zürich — ∈"}}), "/x/ostrel.db");
    EXPECT_EQ(err.text, "");
    // An assertion, not an expectation: on a shorter text, size() - 2 would wrap around and substr
    // would throw. The two last characters settle "one line feed", since a second one would make
    // them "\n\n".
    ASSERT_GE(out.text.size(), 2u);
    EXPECT_EQ(out.text.substr(out.text.size() - 2), "}\n");
    // Without the C++ escapes the text looked for is "path" : "\/a\/b", with a blank on either
    // side of the colon.
    EXPECT_NE(out.text.find("\"path\" : \"\\/a\\/b\""), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("Zürich — ∈"), std::string::npos) << "non-ASCII unescaped";
    size_t command = out.text.find("\"command\"");
    size_t data = out.text.find("\"data\"");
    size_t meta = out.text.find("\"meta\"");
    size_t ok = out.text.find("\"ok\"");
    EXPECT_TRUE(command < data && data < meta && meta < ok) << out.text;

    Json envelope = Json::parse(out.text);
    // Written with escaped slashes, the path must read back with plain ones.
    EXPECT_EQ(envelope["meta"]["dbPath"], "/x/ostrel.db");
    EXPECT_EQ(envelope["meta"]["schemaVersion"], 1);
    EXPECT_EQ(envelope["meta"]["warnings"], Json::array());
    // Whole seconds in UTC: 2026-12-15T10:00:00Z matches, while 2026-12-15T10:00:00.5Z or an
    // offset such as +01:00 does not.
    EXPECT_TRUE(ostrel::platform::Regex("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")
                    .matchesWhole(envelope["meta"]["generatedAt"].get<std::string>()));
}

TEST(Envelopes, FailureHasEmptyDatabasePathAndNoWarnings) {
    StringSink out, err;
    CommandIO io{out, err, nullptr, {}, false};
    // emitFailure is handed no database path, so the empty dbPath expected below is the writer's
    // own value.
    ostrel::emitFailure(io, "ostrel-cli meetings get 7",
                        CLIError::notFound("No meeting exists with id 7.").errorBody());
    Json envelope = Json::parse(out.text);
    EXPECT_EQ(envelope["ok"], false);
    EXPECT_EQ(envelope["meta"]["dbPath"], "");
    EXPECT_EQ(envelope["meta"]["warnings"], Json::array());
    EXPECT_FALSE(envelope["error"].contains("fix"));
}

// JSON has no notation for infinity. The output must stay empty, not hold the start of an
// envelope, so the encoding has to succeed before anything is written.
TEST(Envelopes, AValueThatCannotBeEncodedFailsTheRun) {
    StringSink out, err;
    CommandIO io{out, err, nullptr, {}, false};
    ostrel::emitSuccess(io, "ostrel-cli meetings get",
                        Json({{"durationSeconds", std::numeric_limits<double>::infinity()}}), "/x.db");
    EXPECT_EQ(out.text, "");
    // rfind with position 0 tries the start of the text only, so this reads "begins with"; the
    // reason after the colon is left open.
    EXPECT_EQ(err.text.rfind("Failed to encode JSON output: ", 0), 0u) << err.text;
    EXPECT_EQ(err.text.back(), '\n');
    EXPECT_TRUE(io.encodingFailed);
}

// The rows separate two kinds of failure. A command line that parses but has a value the command
// refuses (--limit 0) gives status 4 and writes to out; one that does not parse (an id of "abc")
// gives 64 and writes to err alone.
TEST(Entry, InProcessRunCoversStatusesAndStreams) {
    struct Row {
        std::vector<std::string> arguments;
        int status;
        bool outEmpty;
        bool errEmpty;
    };
    const Row rows[] = {
        {{"ostrel-cli", "--generate-completion-script", "bash"}, 0, false, true},
        {{"ostrel-cli", "help", "meetings"}, 0, false, true},
        {{"ostrel-cli", "meetings"}, 0, false, true},
        {{"ostrel-cli", "meetings", "list", "--limit", "0"}, 4, false, true},
        {{"ostrel-cli", "meetings", "get", "abc"}, 64, true, false},
        {{"ostrel-cli", "debug-route", "Recent"}, 4, false, true},
        {{"ostrel-cli", "nonsense"}, 64, true, false},
    };
    for (const auto& row : rows) {
        // New sinks for each row, or the text of an earlier run would spoil the emptiness checks.
        StringSink out, err;
        CommandIO io{out, err, nullptr, {}, false};
        int status = ostrel::OstrelCLI::run(row.arguments, io);
        std::string id = row.arguments.size() > 1 ? row.arguments[1] : "";
        EXPECT_EQ(status, row.status) << id << "\n" << err.text;
        EXPECT_EQ(out.text.empty(), row.outEmpty) << id;
        EXPECT_EQ(err.text.empty(), row.errEmpty) << id << "\n" << err.text;
    }
}

} // namespace
