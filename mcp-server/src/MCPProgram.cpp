// Start-up and the line loop: one request line is answered, written and
// flushed before the next is read, because the line is the message frame and
// the client waits on every reply.
#include "OstrelMCP/MCPProgram.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "OstrelMCP/MCPServer.h"
#include "OstrelMarkdownKit/AgentActivityFiles.h"
#include "OstrelPlatform/Environment.h"
#include "OstrelPlatform/Paths.h"
#include "OstrelPlatform/Text.h"

namespace ostrel {

namespace {

bool contains(const std::vector<std::string>& arguments, std::string_view wanted) {
    return std::find(arguments.begin(), arguments.end(), wanted) != arguments.end();
}

// Reads one line without its line feed, as getline does, but keeps at most
// `limit` bytes of it: a longer line is read through to its end and comes
// back empty with `tooLong` set. False at the end of input with nothing read.
// It reads a chunk at a time and never past the line feed, so a client that
// waits for its reply is never waited on.
bool readLine(std::istream& in, std::string& line, size_t limit, bool& tooLong) {
    line.clear();
    tooLong = false;
    bool readAny = false;
    std::array<char, size_t{1} << 16> chunk;
    for (;;) {
        in.getline(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto count = static_cast<size_t>(in.gcount());
        // Only a good stream took the line feed (counted, not stored). The
        // chunk filling up before it is the one failure that reads on; any
        // other (the end, a read error) ends the input.
        const bool lineFeed = in.good();
        const bool full = in.fail() && !in.bad() && !in.eof() && count + 1 == chunk.size();
        const size_t stored = lineFeed ? count - 1 : count;
        readAny = readAny || count > 0;
        if (!tooLong && line.size() + stored > limit) {
            tooLong = true;
            std::string().swap(line);
        }
        if (!tooLong) line.append(chunk.data(), stored);
        if (!full) return readAny;
        in.clear();
    }
}

} // namespace

const std::string& MCPProgram::helpText() {
    static const std::string text =
        std::string("ostrel-mcp ") + std::string(MCPServer::serverVersion) +
        " — MCP server (stdio) over the Ostrel transcript folder.\n"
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
        "  { \"mcpServers\": { \"ostrel\": { \"command\": "
        "\"/Applications/Ostrel.app/Contents/MacOS/ostrel-mcp\" } } }\n";
    return text;
}

MCPProgram::Context MCPProgram::processContext() {
    Context context;
    context.homeDirectory = platform::path::homeDirectory();
    for (const char* name : {"OSTREL_CONNECT_PROBE", "OSTREL_TRIGGERED_RUN"}) {
        if (std::optional<std::string> value = platform::env::get(name)) context.environment[name] = *value;
    }
    return context;
}

int MCPProgram::run(const std::vector<std::string>& arguments, const Context& context,
                    const std::function<platform::Instant()>& clock, std::istream& in, std::ostream& out,
                    std::ostream& err) {
    if (contains(arguments, "--help") || contains(arguments, "-h")) {
        out << helpText();
        out.flush();
        return 0;
    }
    if (contains(arguments, "--version")) {
        out << MCPServer::serverVersion << '\n';
        out.flush();
        return 0;
    }
    std::optional<std::string> overrideFolder;
    auto option = std::find(arguments.begin(), arguments.end(), "--transcripts-folder");
    if (option != arguments.end()) {
        if (std::next(option) == arguments.end()) {
            err << missingPathMessage;
            err.flush();
            return 2;
        }
        // "~" and "~/..." are this server's home; "~name/..." is that user's, as import expands it.
        const std::string& given = *std::next(option);
        overrideFolder = (given == "~" || given.starts_with("~/"))
                             ? platform::path::expandingTilde(given, context.homeDirectory)
                             : platform::path::expandingTildeFull(given);
    }

    MCPServer server(clock, err);
    server.resolver = TranscriptFolderResolver{context.homeDirectory, overrideFolder};
    server.attribution = MCPServer::attributionFrom(context.environment);
    server.clientContext = std::make_shared<MCPClientContext>();

    // The folder is served by its bytes and shown repaired.
    err << "ostrel-mcp " << MCPServer::serverVersion << " serving "
        << platform::text::repairUTF8(server.resolver.resolve()) << '\n';
    err.flush();
    // What killed servers left half-written goes now, unless another live
    // writer may still own it; a probe leaves the folder as it is.
    if (server.attribution != MCPServer::ActivityAttribution::probe)
        AgentActivityFiles::removeAbandoned(server.resolver.supportDirectory());

    std::string line;
    bool tooLong = false;
    while (readLine(in, line, MCPServer::maxRequestBytes, tooLong)) {
        if (tooLong) {
            out << MCPServer::parseErrorLine() << '\n';
            out.flush();
            if (!out) return 0;
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (platform::text::trimBlanks(line).empty()) continue;
        std::optional<std::string> reply = server.handle(line);
        if (!reply) continue;
        out << *reply << '\n';
        out.flush();
        // The client is gone; there is no one left to answer.
        if (!out) return 0;
    }
    return 0;
}

} // namespace ostrel
