// Entry of ostrel-mcp: the server loop comes with the MCP server.
#include <cstdio>

int main() {
    std::fputs("ostrel-mcp: not built yet\n", stderr);
    return 1;
}
