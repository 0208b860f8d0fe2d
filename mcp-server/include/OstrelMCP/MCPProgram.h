// The ostrel-mcp program behind its thin main(): the command line, the
// start-up banner and the reading loop over standard input, callable
// in-process with any streams, home folder and environment.
#pragma once

#include <functional>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/Time.h"

namespace ostrel {

struct MCPProgram {
    MCPProgram() = delete;

    // What the process supplies; tests pass their own.
    struct Context {
        std::string homeDirectory;
        std::map<std::string, std::string> environment; // only the variables the server reads
        bool operator==(const Context&) const = default;
    };

    static constexpr std::string_view missingPathMessage = "ostrel-mcp: --transcripts-folder requires a path\n";

    // The help text, ending in one line feed.
    static const std::string& helpText();
    // The home folder and attribution variables of this process.
    static Context processContext();

    // Arguments without the program name; `clock` dates the recorded calls
    // and warnings go to `err`. Returns the exit status: 0 after help,
    // version or end of input (also when writing a reply fails), 2 when
    // "--transcripts-folder" lacks its path. SIGTERM, SIGINT and SIGHUP
    // (unless inherited as ignored) end the process by the signal; one that
    // comes while an activity file is written takes effect once the file's
    // temporary is gone.
    static int run(const std::vector<std::string>& arguments, const Context& context,
                   const std::function<platform::Instant()>& clock, std::istream& in, std::ostream& out,
                   std::ostream& err);
};

} // namespace ostrel
