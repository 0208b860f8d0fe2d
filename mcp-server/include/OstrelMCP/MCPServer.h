// The MCP server over standard input and output: JSON-RPC 2.0 on one line per
// message, the handshake, the three read-only tools over the transcripts
// folder, and the recording of agent activity in the support directory.
// Every reply is one compact line with keys sorted at every level.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "OstrelMCP/MCPClientContext.h"
#include "OstrelMCP/MeetingStore.h"
#include "OstrelMCP/TranscriptFolderResolver.h"
#include "OstrelPlatform/Json.h"
#include "OstrelPlatform/Time.h"

namespace ostrel {

struct MCPServer {
    enum class ActivityAttribution {
        user,            // an ordinary run
        ostrelTriggered, // started by the desktop application
        probe,           // a connection probe: nothing is recorded
    };
    using Clock = std::function<platform::Instant()>;

    // `clock` dates the recorded calls and feed entries; `warnings` hears
    // when a recording file exists but cannot be read. The program's entry
    // passes the system clock and its standard error.
    MCPServer(Clock clock, std::ostream& warnings) : clock(std::move(clock)), warnings(&warnings) {}

    Clock clock;
    std::ostream* warnings;
    TranscriptFolderResolver resolver;
    ActivityAttribution attribution = ActivityAttribution::user;
    std::shared_ptr<MCPClientContext> clientContext = std::make_shared<MCPClientContext>();

    static constexpr std::string_view serverName = "ostrel-mcp";
    static constexpr std::string_view serverTitle = "Ostrel meeting transcripts";
    static constexpr std::string_view serverVersion = "0.2.0";
    static constexpr std::string_view fallbackProtocolVersion = "2025-06-18";

    // A request nested deeper than this (arrays and objects, the request
    // object itself counted) is refused as not JSON before it is parsed: no
    // value of such a depth is ever built, copied or written, and the
    // writer's own limit is far above any reply made from an accepted one.
    static constexpr size_t maxRequestDepth = 512;
    // A request line longer than this is read through to its line feed but
    // never held whole, and is answered as a line that is not JSON: its
    // parsed value would take many times its size, and no request a client
    // makes comes near it.
    static constexpr size_t maxRequestBytes = size_t{64} << 20;

    static const std::set<std::string>& supportedProtocolVersions();
    static const std::string& instructions();

    // ---- Protocol -----------------------------------------------------------

    // One input line to the reply line (no line feed); nothing for a notification.
    std::optional<std::string> handle(std::string_view line) const;
    // One request object to the reply object; nothing when it has no "id".
    std::optional<platform::Json> handleMessage(const platform::Json& message) const;
    // Records the client's name when it gives one.
    platform::Json initializeResult(const platform::Json& params) const;
    static platform::Json errorResponse(const platform::Json& id, int code, std::string_view message);
    // Compact, sorted keys; nothing when the value cannot be written.
    static std::optional<std::string> encode(const platform::Json& reply);
    // The line for a reply object: encode(), or, when the reply cannot be
    // written, the -32603 error for the reply's id, so that every request with
    // an id is answered once.
    static std::string replyLine(const platform::Json& reply);
    // The reply line to a line that is not a JSON message.
    static std::string parseErrorLine();
    // The field above, from the environment: OSTREL_CONNECT_PROBE=1 wins over OSTREL_TRIGGERED_RUN=1; other
    // values count as unset.
    static ActivityAttribution attributionFrom(const std::map<std::string, std::string>& environment);

    // ---- Tools ----------------------------------------------------------------

    static const platform::Json& toolDefinitions();
    static const std::set<std::string>& knownTools();
    static const platform::Json& readOnlyAnnotations();

    // The complete reply of "tools/call": a result, or a -32602 error for a
    // missing or unknown tool name. Tool failures are results with "isError".
    platform::Json toolCall(const platform::Json& id, const platform::Json& params) const;

    // Throw MeetingStore::StoreError.
    static platform::Json searchMeetings(const platform::Json& arguments, const MeetingStore& store);
    static platform::Json readMeeting(const platform::Json& arguments, const MeetingStore& store);
    static platform::Json listParticipants(const MeetingStore& store);

    static platform::Json jsonToolResult(const platform::Json& value);
    static platform::Json toolErrorResult(std::string_view message);
    // Pretty-printed with sorted keys; "{}" when the value cannot be written.
    static std::string prettyJSON(const platform::Json& value);
    static std::optional<std::string> titleFromReadResult(const platform::Json& result);
    static std::string describe(const MeetingStore::StoreError& error);
};

} // namespace ostrel
