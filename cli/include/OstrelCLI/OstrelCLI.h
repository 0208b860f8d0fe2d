// The root command of ostrel-cli and its entry: the whole command tree, the
// in-process run used by main() and by the tests, and the exit statuses.
#pragma once

#include <string>
#include <vector>

#include "OstrelCLI/CommandIO.h"
#include "OstrelCLI/CommandTable.h"

namespace ostrel {

struct OstrelCLI {
    OstrelCLI() = delete;

    // The root with its subcommands in help order.
    static CommandNode configuration();

    // One invocation, the program name first. Returns the exit status: 0,
    // a CLIError's status, 64 for a usage error, 1 for any other failure.
    static int run(const std::vector<std::string>& arguments, CommandIO& io);

    // The process entry over the real standard streams.
    static int main(int argc, char** argv);
};

} // namespace ostrel
