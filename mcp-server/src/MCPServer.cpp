// The JSON-RPC side of the MCP server: parsing and validating one line,
// dispatching the four methods, the handshake and the error replies. The
// tools themselves are in MCPServerTools.cpp.
#include "OstrelMCP/MCPServer.h"

#include "OstrelPlatform/Text.h"

namespace ostrel {

using platform::Json;

namespace {

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInternalError = -32603;

// The id goes back exactly as it came, whatever JSON type it has, because the client pairs replies
// with requests by it.
Json replyWithResult(const Json& id, Json result) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

// Whether the arrays and objects of a line nest deeper than `limit`, counted
// outside strings. Exact for JSON text; what it says of any other line does
// not matter, since that line is refused as not JSON either way.
bool nestsDeeperThan(std::string_view line, size_t limit) {
    // With a limit of 1, {"a":"[["} is accepted: the brace makes depth 1 and the brackets inside
    // the string are skipped. [[1]] is refused at its second bracket, where depth becomes 2.
    size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : line) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Reached only with something open: depth is unsigned and would wrap round to a huge
            // value on a stray closing bracket.
            --depth;
        }
    }
    return false;
}

} // namespace

const std::set<std::string>& MCPServer::supportedProtocolVersions() {
    static const std::set<std::string> versions = {"2024-11-05", "2025-03-26", "2025-06-18"};
    return versions;
}

const std::string& MCPServer::instructions() {
    static const std::string text =
        "Access to the user's Ostrel meeting transcripts — the speaker-labeled "
        "markdown files Ostrel writes into a "
        "folder the user owns. Typical flow: search_meetings to shortlist by "
        "keyword/participant/date (multi-term "
        "queries AND together, \"double quotes\" match a phrase, sort: "
        "'relevance' ranks by match density for asks "
        "that span the whole history), read_meeting for a full transcript, "
        "list_participants to see who the user "
        "meets with. Cite meetings by title + date when answering from them; "
        "when a search comes back empty, say so "
        "honestly — never invent a meeting or a citation. These tools READ; "
        "Ostrel itself writes the notes into "
        "each meeting file after the call.";
    return text;
}

// Returns nothing only for an object without an "id"; other input gets exactly one reply line. For
// example, 42 and a cut-off object give the parse error, [] gives the invalid request error, and
// both carry a null id because no request id is known.
std::optional<std::string> MCPServer::handle(std::string_view line) const {
    // Too deep to handle safely is answered like a line that is not JSON.
    std::optional<Json> parsed;
    // The depth scan has to come before the parser, so that the parser is not given a line nested
    // beyond maxRequestDepth. A refused line leaves parsed empty and takes the same path as
    // malformed JSON.
    if (!nestsDeeperThan(line, maxRequestDepth)) parsed = platform::tryParseJson(line);
    // Bare scalars are not messages: they count as unparseable, not as invalid requests.
    if (!parsed || !(parsed->is_object() || parsed->is_array())) {
        return parseErrorLine();
    }
    if (!parsed->is_object()) {
        return replyLine(
            errorResponse(nullptr, kInvalidRequest,
                          "Invalid request: expected a single JSON-RPC object (batches are not supported)"));
    }
    std::optional<Json> reply = handleMessage(*parsed);
    if (!reply) return std::nullopt;
    return replyLine(*reply);
}

std::optional<Json> MCPServer::handleMessage(const Json& message) const {
    auto idMember = message.find("id");
    // A message without an id is a JSON-RPC notification and must not be answered, not even when
    // its method is unknown or missing. An id that is present but null is still answered.
    if (idMember == message.end()) return std::nullopt;
    const Json& id = *idMember;
    auto methodMember = message.find("method");
    if (methodMember == message.end() || !methodMember->is_string()) {
        return errorResponse(id, kInvalidRequest, "Invalid request: missing method");
    }
    const std::string& method = methodMember->get_ref<const std::string&>();
    // Params that are absent or not an object are read as an empty object, so the handlers can
    // call find on them without checking the type. The object is static so that the reference
    // below stays valid and nothing is copied.
    static const Json noParams = Json::object();
    auto paramsMember = message.find("params");
    const Json& params = (paramsMember != message.end() && paramsMember->is_object()) ? *paramsMember : noParams;

    // No handshake state is checked here: a tools/call that comes before initialize is served too,
    // with whatever client name the context holds at that time.
    if (method == "initialize") return replyWithResult(id, initializeResult(params));
    if (method == "ping") return replyWithResult(id, Json::object());
    if (method == "tools/list") return replyWithResult(id, Json{{"tools", toolDefinitions()}});
    if (method == "tools/call") return toolCall(id, params);
    return errorResponse(id, kMethodNotFound, "Method not found: " + method);
}

Json MCPServer::initializeResult(const Json& params) const {
    auto clientInfo = params.find("clientInfo");
    if (clientInfo != params.end() && clientInfo->is_object()) {
        auto name = clientInfo->find("name");
        if (name != clientInfo->end() && name->is_string()) {
            std::string_view trimmed = platform::text::trimWhitespaceAndNewlines(name->get_ref<const std::string&>());
            // The method is const, yet it changes the context behind the shared pointer, which
            // must be set before this runs. feedCall later writes this name into each activity
            // entry. A blank or missing name keeps the earlier one.
            if (!trimmed.empty()) clientContext->name = std::string(trimmed);
        }
    }
    // A supported version is echoed, so asking for "2025-03-26" returns "2025-03-26". A version
    // outside the set, a value that is not a string or no value at all gives the fallback instead
    // of an error, and the client decides whether it can go on.
    std::string version(fallbackProtocolVersion);
    auto requested = params.find("protocolVersion");
    if (requested != params.end() && requested->is_string() &&
        supportedProtocolVersions().count(requested->get_ref<const std::string&>()) > 0) {
        version = requested->get<std::string>();
    }
    return Json{
        {"protocolVersion", version},
        {"capabilities", Json{{"tools", Json::object()}}},
        {"serverInfo", Json{{"name", serverName}, {"title", serverTitle}, {"version", serverVersion}}},
        {"instructions", instructions()},
    };
}

// Callers pass nullptr, which becomes a JSON null, when the request's id could not be determined.
Json MCPServer::errorResponse(const Json& id, int code, std::string_view message) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", Json{{"code", code}, {"message", message}}}};
}

// Compact output is required, not a matter of taste: the reply is framed by its line feed, and
// pretty printing would spread it over several lines. Only an encoding error becomes an empty
// result; other exceptions pass through.
std::optional<std::string> MCPServer::encode(const Json& reply) {
    try {
        return platform::writeJson(reply, platform::JsonWriteOptions{.pretty = false, .sortedKeys = true});
    } catch (const platform::JsonEncodingError&) {
        return std::nullopt;
    }
}

// Tries three replies in turn: the reply itself, an internal error with the same id, then an
// internal error with a null id. A request is therefore still answered when its result cannot be
// encoded, and the client does not wait in vain.
std::string MCPServer::replyLine(const Json& reply) {
    if (std::optional<std::string> line = encode(reply)) return *line;
    constexpr std::string_view message = "Internal error: the reply could not be written as JSON";
    // The id came from a parsed request of bounded depth, so it can be written
    // back; should it fail all the same, the null id of an unknown request.
    const auto id = reply.find("id");
    if (id != reply.end()) {
        if (std::optional<std::string> line = encode(errorResponse(*id, kInternalError, message))) return *line;
    }
    // Holds only fixed ASCII text, a number and null, so value() relies on this last encoding
    // succeeding.
    return encode(errorResponse(nullptr, kInternalError, message)).value();
}

std::string MCPServer::parseErrorLine() {
    return replyLine(errorResponse(nullptr, kParseError, "Parse error: message is not valid JSON"));
}

// Only the exact value "1" switches a variable on; "true" or "0" counts as off. The probe is
// tested first, so with both variables set the server is a probe and its calls are not recorded.
MCPServer::ActivityAttribution MCPServer::attributionFrom(const std::map<std::string, std::string>& environment) {
    auto isOn = [&](const char* name) {
        auto found = environment.find(name);
        return found != environment.end() && found->second == "1";
    };
    if (isOn("OSTREL_CONNECT_PROBE")) return ActivityAttribution::probe;
    if (isOn("OSTREL_TRIGGERED_RUN")) return ActivityAttribution::ostrelTriggered;
    return ActivityAttribution::user;
}

} // namespace ostrel
