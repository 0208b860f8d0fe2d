// The three read-only tools of the MCP server: their definitions for
// "tools/list", the "tools/call" handler, the result shapes, and the
// recording of each call in the support directory's activity files.
#include "OstrelMCP/MCPServer.h"

#include <climits>
#include <exception>
#include <limits>

#include "OstrelMarkdownKit/AgentActivityFeed.h"
#include "OstrelMarkdownKit/AgentActivityFiles.h"
#include "OstrelMarkdownKit/AgentActivityLog.h"
#include "OstrelMarkdownKit/MarkdownTranscriptParser.h"
#include "OstrelMarkdownKit/OstrelTranscriptMarker.h"
#include "OstrelPlatform/Interruption.h"
#include "OstrelPlatform/Numbers.h"
#include "OstrelPlatform/Paths.h"
#include "OstrelPlatform/Text.h"
#include "OstrelPlatform/Time.h"

namespace ostrel {

using platform::Json;
namespace path = platform::path;
namespace text = platform::text;

namespace {

constexpr int kInvalidParams = -32602;

// Schemas state no defaults or bounds: the descriptions do, and the handler applies them.
constexpr std::string_view kToolDefinitionsJSON = R"json([
  {
    "name": "search_meetings",
    "title": "Search meeting transcripts",
    "description": "Search the user's Ostrel meeting transcripts (speaker-labeled markdown files). Multi-term queries AND together — every space-separated term must match somewhere in a meeting (title, participants, notes, AI sections, or any transcript turn); wrap an exact phrase in \"double quotes\". Filters combine: query, participant name, inclusive date range. Results are newest-first by default (one row per meeting, with the absolute path to pass to read_meeting); for cross-history recall asks ('every decision about pricing', 'what do I owe Venna') pass sort: 'relevance' — it ranks by match density (matching turns, plus title and participant hits), the response echoes the applied sort, and rows carry match_count plus up to three speaker-labeled snippets where terms matched the body (a hit in only the title or participants has match_count 0 and no snippet — still a real match). Recall flow: search (sort 'relevance') → shortlist 2–5 meetings from the snippets → read_meeting each → answer with citations (title + date). If nothing matches, say so honestly — never invent a meeting or a citation. Call with no arguments to list the most recent meetings. To summarize or act on the meetings you find WITHOUT a separate read_meeting call, pass include_content: true — each result then carries the full transcript. Pair that with a small limit (e.g. 1–3); transcripts are large.",
    "inputSchema": {
      "type": "object",
      "properties": {
        "query": {
          "type": "string",
          "description": "Case-insensitive terms matched against title, participants, notes, AI sections, and every transcript turn. Space-separated terms must ALL match (AND); \"double quotes\" match an exact phrase. Body matches include speaker-labeled snippets."
        },
        "participant": {
          "type": "string",
          "description": "Only meetings whose participants list contains this name (case-insensitive substring, e.g. 'orvane')."
        },
        "date_from": {
          "type": "string",
          "description": "Earliest meeting date to include, inclusive, formatted yyyy-MM-dd."
        },
        "date_to": {
          "type": "string",
          "description": "Latest meeting date to include, inclusive, formatted yyyy-MM-dd."
        },
        "sort": {
          "type": "string",
          "enum": [
            "newest",
            "relevance"
          ],
          "description": "Result order. 'newest' (default) is chronological; 'relevance' ranks by match density (matching turns, title, participants; recency breaks ties) — use it for cross-history recall questions."
        },
        "limit": {
          "type": "integer",
          "description": "Maximum meetings to return (default 20, max 100)."
        },
        "offset": {
          "type": "integer",
          "description": "Skip this many meetings for pagination (default 0)."
        },
        "include_content": {
          "type": "boolean",
          "description": "When true, each result includes the meeting's full verbatim .md content, so you can summarize or act on it without a separate read_meeting call (one fewer tool-approval prompt). Pair with a small limit (1–3) — transcripts are large. Default false."
        }
      }
    }
  },
  {
    "name": "read_meeting",
    "title": "Read one meeting transcript",
    "description": "Return one meeting's .md file verbatim: YAML frontmatter (title, date, started_at, participants, duration), the user's notes, the speaker-labeled transcript, and any AI summary sections. Only paths inside the transcript folder are readable.",
    "inputSchema": {
      "type": "object",
      "properties": {
        "path": {
          "type": "string",
          "description": "Absolute path of the transcript, exactly as returned by search_meetings."
        }
      },
      "required": [
        "path"
      ]
    }
  },
  {
    "name": "list_participants",
    "title": "List meeting participants",
    "description": "Aggregate everyone who appears in the user's meetings: name, number of meetings attended, and the most recent meeting's date and title. Entries with is_generic_label true are unrenamed 'Speaker N' diarization placeholders — per-meeting labels, not one person across meetings.",
    "inputSchema": {
      "type": "object",
      "properties": {}
    }
  }
])json";

// A value of the wrong type counts as absent, not as an error: {"query": 5} searches without a
// query. An empty string is kept as present, which matters to search, where a query without terms
// finds nothing.
std::optional<std::string> stringArgument(const Json& arguments, const char* key) {
    auto found = arguments.find(key);
    if (found == arguments.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// Any JSON number, truncated toward zero and saturated; booleans are not numbers.
std::optional<int64_t> integerArgument(const Json& arguments, const char* key) {
    auto found = arguments.find(key);
    if (found == arguments.end()) return std::nullopt;
    // Unsigned values must be tested first, because is_number_integer is true for them as well and
    // the plain conversion could turn a large one negative. 9223372036854775808, one above the
    // int64_t maximum, becomes 9223372036854775807.
    if (found->is_number_unsigned()) {
        uint64_t value = found->get<uint64_t>();
        constexpr auto max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
        return static_cast<int64_t>(value > max ? max : value);
    }
    if (found->is_number_integer()) return found->get<int64_t>();
    // A limit of 2.9 is taken as 2. Only the number's type is settled here; the permitted range is
    // applied by the store.
    if (found->is_number_float()) return platform::saturatingInt64(found->get<double>());
    return std::nullopt;
}

// The MCP content shape: an array holding a single text block. titleFromReadResult takes this
// shape apart again, so the two must change together.
Json textContent(std::string_view body) { return Json::array({Json{{"type", "text"}, {"text", body}}}); }

// This must follow the same rule as the store's own reading of the sort, since the reply echoes
// the result as the applied order. "Relevance" matches; an absent or unknown value such as
// "oldest" is reported as newest.
bool isRelevanceSort(const std::optional<std::string>& sort) { return sort && text::lowercased(*sort) == "relevance"; }

// A stop signal that comes while an activity file is staged is held off
// until the write has given up and removed its temporary; then it ends the
// server as it would have.
template <class Prepared>
void writeActivity(Prepared& prepared) {
    // The guard has to exist before the write begins and be asked only after it has returned.
    // Callers look at the result field afterwards, when preparing and writing are both over.
    platform::InterruptionGuard guard;
    AgentActivityFiles::write(prepared);
    guard.endIfInterrupted();
}

// Each activity file is written on its own, flushed by itself; an existing
// file that cannot be read is left alone rather than replaced, and the
// server says so, since the count or the entry is then lost.
void countCall(const MCPServer& server, const std::string& name, const std::string& supportDirectory) {
    // Nothing here changes the tool's answer: a call that could not be counted leaves a line on
    // the warnings stream and the tool still runs. Paths are repaired for these lines because a
    // folder name may hold bytes that are not UTF-8.
    const std::string fileURL = AgentActivityLog::fileURL(supportDirectory);
    AgentActivityLog::PreparedRecord record = AgentActivityLog::prepareCall(name, fileURL, server.clock());
    writeActivity(record);
    if (record.result == AgentActivityLog::RecordResult::unreadable)
        *server.warnings << "ostrel-mcp: " << text::repairUTF8(fileURL)
                         << " exists but cannot be read; this call was not counted\n";
    if (record.result == AgentActivityLog::RecordResult::locked)
        *server.warnings << "ostrel-mcp: " << text::repairUTF8(fileURL)
                         << " is locked by another process; this call was not counted\n";
    if (record.result == AgentActivityLog::RecordResult::folderHeld)
        *server.warnings << "ostrel-mcp: the support folder " << text::repairUTF8(supportDirectory)
                         << " is held by another program; this call was not counted\n";
}

void feedCall(const MCPServer& server, const std::string& name, const Json& arguments, const Json& result,
              const std::string& supportDirectory) {
    // Runs only for a known tool whose result is not an error. For list_participants the entry has
    // neither detail nor path.
    AgentActivityFeed::Entry entry;
    entry.tool = name;
    if (name == "search_meetings") {
        if (std::optional<std::string> query = stringArgument(arguments, "query")) {
            std::string_view trimmed = text::trimWhitespaceAndNewlines(*query);
            // A blank query leaves the detail unset, so the entry looks like that of a search
            // called without a query.
            if (!trimmed.empty()) entry.detail = std::string(trimmed);
        }
    } else if (name == "read_meeting") {
        std::optional<std::string> sent = stringArgument(arguments, "path");
        // readMeeting answers a missing or empty path with an error result, which toolCall does
        // not pass on to the feed. The check keeps the dereferences below valid without relying on
        // that.
        if (!sent || sent->empty()) return;
        // The title comes from the text just returned, so the file is not opened again. Where that
        // text gives no title, the file name stands in: "/notes/Standup.md" is entered as
        // "Standup".
        entry.detail = MCPServer::titleFromReadResult(result);
        if (!entry.detail) entry.detail = path::deletingExtension(path::lastComponent(*sent));
        // The entry keeps the path in the agent's own spelling, not the link-free path that was
        // read.
        entry.path = *sent;
    }
    // The clock is read once, so the entry's timestamp and the time given to prepareAppend cannot
    // differ.
    const platform::Instant now = server.clock();
    entry.ts = now;
    entry.triggered = server.attribution == MCPServer::ActivityAttribution::ostrelTriggered;
    entry.client = server.clientContext->name;
    AgentActivityFeed::PreparedAppend append = AgentActivityFeed::prepareAppend(entry, supportDirectory, now);
    writeActivity(append);
    if (append.result == AgentActivityFeed::AppendResult::unreadable)
        *server.warnings << "ostrel-mcp: the agent activity feed in " << text::repairUTF8(supportDirectory)
                         << " exists but cannot be read; this call was not added\n";
    if (append.result == AgentActivityFeed::AppendResult::locked)
        *server.warnings << "ostrel-mcp: the agent activity feed in " << text::repairUTF8(supportDirectory)
                         << " is locked by another process; this call was not added\n";
    if (append.result == AgentActivityFeed::AppendResult::folderHeld)
        *server.warnings << "ostrel-mcp: the support folder " << text::repairUTF8(supportDirectory)
                         << " is held by another program; this call was not added\n";
}

} // namespace

const Json& MCPServer::readOnlyAnnotations() {
    // Each inner pair starts with a string, so the braces build a JSON object and not an array of
    // arrays. In MCP these are hints to the client; they enforce nothing in the server.
    static const Json annotations = {
        {"readOnlyHint", true}, {"destructiveHint", false}, {"idempotentHint", true}, {"openWorldHint", false}};
    return annotations;
}

const Json& MCPServer::toolDefinitions() {
    // Parsed once, on first use, and shared by later calls. A mistake in the JSON literal would
    // therefore show only when the definitions are first asked for, not at compile time.
    static const Json definitions = [] {
        Json tools = platform::parseJson(kToolDefinitionsJSON);
        // The annotations are added here, so the literal does not repeat them and a tool added to
        // it gets the same ones. They must be changed if a tool that writes is ever added.
        for (Json& tool : tools) tool["annotations"] = readOnlyAnnotations();
        return tools;
    }();
    return definitions;
}

const std::set<std::string>& MCPServer::knownTools() {
    // These names must match the definitions and the branches in toolCall. A name added here
    // without its own branch would fall into the last else there and be answered with the
    // participants list.
    static const std::set<std::string> names = {"search_meetings", "read_meeting", "list_participants"};
    return names;
}

// Failures are reported on two levels. A missing or unknown tool name is a JSON-RPC error, while a
// tool that fails gives a normal result with isError true, whose text the agent can read and act
// on.
Json MCPServer::toolCall(const Json& id, const Json& params) const {
    auto nameMember = params.find("name");
    if (nameMember == params.end() || !nameMember->is_string()) {
        return errorResponse(id, kInvalidParams, "Invalid params: missing tool name");
    }
    const std::string& name = nameMember->get_ref<const std::string&>();
    static const Json noArguments = Json::object();
    auto argumentsMember = params.find("arguments");
    // Arguments that are absent or not an object count as none: search_meetings then lists the
    // latest meetings, and read_meeting reports its missing path.
    const Json& arguments =
        (argumentsMember != params.end() && argumentsMember->is_object()) ? *argumentsMember : noArguments;

    // The settings are read again for every call, so changes apply without a restart.
    TranscriptFolderResolver::Settings settings = resolver.settings();
    // The folder and the memory folder name come from one read of the configuration, so a settings
    // change in between cannot mix old and new. The store lives for this call only.
    const MeetingStore store{std::move(settings.folder), std::move(settings.memoryFolderName)};
    const std::string supportDirectory = resolver.supportDirectory();
    const bool known = knownTools().count(name) > 0;
    // A probe's calls run in full and get real answers, but leave no trace in the count or the
    // feed.
    const bool recorded = known && attribution != ActivityAttribution::probe;

    if (!known) {
        return errorResponse(id, kInvalidParams,
                             "Unknown tool: " + name +
                                 ". Available tools: search_meetings, read_meeting, list_participants");
    }
    // Counted before the tool runs, so a call that fails, hangs or is killed
    // still counts.
    if (recorded) countCall(*this, name, supportDirectory);

    Json result;
    try {
        if (name == "search_meetings") {
            result = jsonToolResult(searchMeetings(arguments, store));
        } else if (name == "read_meeting") {
            // readMeeting builds the complete tool result itself and is not wrapped: its text is
            // the file verbatim, where jsonToolResult would turn it into JSON and add
            // structuredContent.
            result = readMeeting(arguments, store);
        } else {
            result = jsonToolResult(listParticipants(store));
        }
    } catch (const MeetingStore::StoreError& error) {
        // This handler must stand before the one for std::exception, from which StoreError
        // derives; in the other order the agent would read "Unexpected error" in place of the
        // store's explanation.
        result = toolErrorResult(describe(error));
    } catch (const std::exception& error) {
        // A system error may quote a path in any bytes; the reply must stay JSON.
        result = toolErrorResult("Unexpected error: " + text::repairUTF8(error.what()));
    }
    // Only successful calls enter the feed, while failed ones have already been counted, so the
    // count can exceed the number of entries. This has to happen before the next line moves the
    // result away.
    if (recorded && !result.value("isError", false)) feedCall(*this, name, arguments, result, supportDirectory);
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

Json MCPServer::searchMeetings(const Json& arguments, const MeetingStore& store) {
    // Filters that were not sent keep the defaults of the struct. Values are handed over
    // unchecked: a limit of 500 goes to the store as it is, and the store applies 100.
    MeetingStore::SearchFilters filters;
    filters.query = stringArgument(arguments, "query");
    filters.participant = stringArgument(arguments, "participant");
    filters.dateFrom = stringArgument(arguments, "date_from");
    filters.dateTo = stringArgument(arguments, "date_to");
    filters.sort = stringArgument(arguments, "sort");
    if (std::optional<int64_t> limit = integerArgument(arguments, "limit")) filters.limit = *limit;
    if (std::optional<int64_t> offset = integerArgument(arguments, "offset")) filters.offset = *offset;
    auto includeMember = arguments.find("include_content");
    // Only a JSON true asks for the contents; the string "true" or the number 1 leaves them out.
    const bool includeContent =
        includeMember != arguments.end() && includeMember->is_boolean() && includeMember->get<bool>();
    // Without a query the store reports 0 matches for each hit. Leaving the field out then keeps
    // that apart from a real 0, which means that the terms matched outside the body.
    const bool countsMatches = filters.query && !filters.query->empty();

    const MeetingStore::SearchResult found = store.search(filters);
    Json rows = Json::array();
    for (const MeetingStore::SearchHit& hit : found.hits) {
        const TranscriptDocument& doc = hit.meeting.doc;
        Json row = {
            {"path", hit.meeting.path},
            {"title", doc.title},
            {"date", doc.date},
            {"participants", Json(doc.participants)},
            {"duration_min", doc.durationMin},
        };
        // Optional fields are added only when they have a value, so a client sees a missing key
        // and not an empty string.
        if (!doc.startedAt.empty()) row["started_at"] = doc.startedAt;
        if (!doc.asr.empty()) row["asr"] = doc.asr;
        // front() needs at least one snippet. "snippet" repeats the first element of "snippets"
        // for clients that read a single one.
        if (!hit.snippets.empty()) {
            row["snippet"] = hit.snippets.front();
            row["snippets"] = Json(hit.snippets);
        }
        if (countsMatches) row["match_count"] = hit.matchCount;
        // A hit carries only the parsed document, so the verbatim text is read from disk again.
        // The path goes through resolveInsideFolder first, because readResolved accepts only what
        // that method returned.
        if (includeContent) {
            std::optional<std::string> contents =
                MeetingStore::readResolved(store.resolveInsideFolder(hit.meeting.path));
            // A file that vanished or became unreadable since the scan ends the whole search with
            // an error result, not just its own row. A partial page is not returned.
            if (!contents) throw MeetingStore::StoreError(MeetingStore::StoreError::Case::notFound, hit.meeting.path);
            row["content"] = std::move(*contents);
        }
        rows.push_back(std::move(row));
    }
    // The rows must be counted before they are moved into the reply below. This is the size of the
    // page, while total covers all pages.
    const auto count = static_cast<int64_t>(rows.size());
    // Traced for has_more: with total 45, offset 20 and count 20, 20 < 25 is true. With offset 40
    // and count 5, 40 < 40 is false. An offset of 100 beyond the end has count 0, and 100 < 45 is
    // false.
    return Json{
        {"total", found.total},
        {"count", count},
        {"offset", found.offset},
        // offset + count < total, without the sum that a huge offset would overflow.
        {"has_more", found.offset < found.total - count},
        {"sort", isRelevanceSort(filters.sort) ? "relevance" : "newest"},
        {"meetings", std::move(rows)},
    };
}

Json MCPServer::readMeeting(const Json& arguments, const MeetingStore& store) {
    std::optional<std::string> sent = stringArgument(arguments, "path");
    // Answered as a tool error with advice, not as a protocol error, so the agent can correct its
    // call. A path that is not a string arrives here as missing too.
    if (!sent || sent->empty()) {
        return toolErrorResult(
            "Missing required argument 'path'. Pass the transcript path exactly as "
            "returned by search_meetings.");
    }
    // The kernel opens no path this long: it names no transcript, and is
    // answered before any resolving.
    if (sent->size() >= PATH_MAX) throw MeetingStore::StoreError(MeetingStore::StoreError::Case::notFound, *sent);
    // Read exactly the checked path, never the path as sent.
    const std::string resolved = store.resolveInsideFolder(*sent);
    // Empty for a missing file, for one that is not a regular file and for text that is not UTF-8
    // alike. All become notFound, with the path as the agent sent it and not the resolved one.
    std::optional<std::string> contents = MeetingStore::readResolved(resolved);
    if (!contents) throw MeetingStore::StoreError(MeetingStore::StoreError::Case::notFound, *sent);
    // The marker is looked for in the very text that is returned, not in a second read, so the
    // file cannot change between check and reply. Other markdown files inside the folder are
    // refused here.
    if (!OstrelTranscriptMarker::declares(*contents)) {
        throw MeetingStore::StoreError(MeetingStore::StoreError::Case::notOstrelTranscript, *sent);
    }
    return Json{{"content", textContent(*contents)}, {"isError", false}};
}

Json MCPServer::listParticipants(const MeetingStore& store) {
    Json entries = Json::array();
    // The store's order is kept, so the people with the most meetings come first in the reply as
    // well.
    for (const MeetingStore::ParticipantSummary& summary : store.participants()) {
        entries.push_back(Json{
            {"name", summary.name},
            {"meeting_count", summary.meetingCount},
            {"last_meeting_date", summary.lastMeetingDate},
            {"last_meeting_title", summary.lastMeetingTitle},
            {"is_generic_label", summary.isGenericLabel},
        });
    }
    // Taken before the entries are moved out. There is no paging here, so total is also the length
    // of the list.
    const auto total = static_cast<int64_t>(entries.size());
    return Json{{"total", total}, {"participants", std::move(entries)}};
}

Json MCPServer::jsonToolResult(const Json& value) {
    // The value is sent twice: as text for clients that read only content, and as
    // structuredContent for those that take JSON directly. Both come from the same value, so they
    // agree unless the text could not be encoded.
    return Json{{"content", textContent(prettyJSON(value))}, {"structuredContent", value}, {"isError", false}};
}

Json MCPServer::toolErrorResult(std::string_view message) {
    // isError is what toolCall tests to keep a failed call out of the feed, so an error result
    // built without it would be entered as a success.
    return Json{{"content", textContent(message)}, {"isError", true}};
}

std::string MCPServer::prettyJSON(const Json& value) {
    try {
        return platform::writeJson(value, platform::JsonWriteOptions{.pretty = true, .sortedKeys = true});
    } catch (const platform::JsonEncodingError&) {
        // The fallback keeps the text block valid JSON. It hides the failure only here:
        // structuredContent still holds the value, and if the whole reply cannot be encoded
        // either, replyLine answers with an internal error.
        return "{}";
    }
}

// Undoes textContent step by step, and any shape other than an array starting with a text block
// gives nothing instead of an exception. A failure here costs only the title in the feed, not the
// reply.
std::optional<std::string> MCPServer::titleFromReadResult(const Json& result) {
    auto content = result.find("content");
    if (content == result.end() || !content->is_array() || content->empty()) return std::nullopt;
    const Json& first = content->front();
    if (!first.is_object()) return std::nullopt;
    auto body = first.find("text");
    if (body == first.end() || !body->is_string()) return std::nullopt;
    std::optional<TranscriptDocument> document = MarkdownTranscriptParser::parse(body->get_ref<const std::string&>());
    // An empty title counts as none, so that feedCall falls back to the file name and does not
    // record a blank detail.
    if (!document || document->title.empty()) return std::nullopt;
    return document->title;
}

std::string MCPServer::describe(const MeetingStore::StoreError& error) {
    // The error's own path may hold any bytes; message() repairs it, which keeps the text fit for
    // a JSON reply.
    return MeetingStore::StoreError::message(error.errorCase, error.path);
}

} // namespace ostrel
