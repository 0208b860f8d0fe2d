// Fuzzes the MCP server's line handler: any input line must be answered with
// at most one reply, only a request object without an id may go unanswered,
// and every reply must be one line of JSON holding a JSON-RPC 2.0 object. The server serves a folder that does not
// exist and runs as a connection probe, so tool calls touch nothing on disk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "OstrelMCP/MCPServer.h"
#include "OstrelPlatform/Json.h"

namespace {

const ostrel::MCPServer& server() {
    static const ostrel::MCPServer instance = [] {
        ostrel::MCPServer made(ostrel::platform::now, std::cerr);
        made.resolver = {"/nonexistent/ostrel-fuzz-home", std::string("/nonexistent/ostrel-fuzz-home/Ostrel")};
        made.attribution = ostrel::MCPServer::ActivityAttribution::probe;
        return made;
    }();
    return instance;
}

void check(std::string_view line) {
    std::optional<std::string> reply = server().handle(line);
    if (!reply) {
        std::optional<ostrel::platform::Json> request = ostrel::platform::tryParseJson(line);
        if (!request || !request->is_object() || request->contains("id")) std::abort();
        return;
    }
    if (reply->find('\n') != std::string::npos) std::abort();
    std::optional<ostrel::platform::Json> parsed = ostrel::platform::tryParseJson(*reply);
    if (!parsed || !parsed->is_object() || !parsed->contains("id")) std::abort();
    if (parsed->value("jsonrpc", "") != "2.0") std::abort();
    if (parsed->contains("result") == parsed->contains("error")) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Lines as the reading loop hands them over.
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) check(line);
        start = end + 1;
    }
    return 0;
}
