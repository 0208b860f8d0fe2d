// Entry of ostrel-mcp: the program itself is MCPProgram::run.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "OstrelMCP/MCPProgram.h"

int main(int argc, char** argv) {
    // A client that hangs up must end the loop through a failed write, not kill the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::ios::sync_with_stdio(false);
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return ostrel::MCPProgram::run(arguments, ostrel::MCPProgram::processContext(), ostrel::platform::now, std::cin,
                                   std::cout, std::cerr);
}
