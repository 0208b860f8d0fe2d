// Fixtures shared by the MCP server tests: transcript files in the format the
// desktop application writes, and a runner for the built ostrel-mcp binary.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "TestSupport.h"

namespace ostrel::testing {

// A string left empty drops its front matter line, so a test names only the fields it cares about.
// Values are written as they stand, without quoting or escaping.
struct TranscriptSpec {
    std::string title{};
    std::string date{};
    std::string startedAt{};
    std::vector<std::string> participants{};
    std::vector<std::pair<std::string, std::string>> turns{}; // speaker, text
    std::string notes{};
    // When false, the source line is left out, which gives a file the store must not count as a
    // transcript.
    bool marker = true;
};

// The participants key is written even for an empty list, and empty notes become the placeholder
// text.
inline std::string transcriptText(const TranscriptSpec& spec) {
    std::string out = "---\n";
    if (!spec.title.empty()) out += "title: " + spec.title + "\n";
    if (!spec.date.empty()) out += "date: " + spec.date + "\n";
    if (!spec.startedAt.empty()) out += "started_at: " + spec.startedAt + "\n";
    out += "participants:\n";
    for (const std::string& name : spec.participants) out += "  - " + name + "\n";
    out += "duration_min: 30\n";
    if (spec.marker) out += "source: Ostrel\n";
    out += "---\n\n## Notes\n\n" +
           (spec.notes.empty()
                ? std::string("_(User-added context. Empty until the user types here in the Library window.)_")
                : spec.notes) +
           "\n\n## Transcript\n\n";
    for (const auto& [speaker, text] : spec.turns) out += "**" + speaker + ":** " + text + "\n\n";
    return out;
}

inline void writeTranscript(const std::string& path, const TranscriptSpec& spec) {
    writeFile(path, transcriptText(spec));
}

// One run of the built server with a private HOME; standard input comes from a file.
struct ProgramRun {
    // Stays -1 when the run did not end in a normal exit.
    int status = -1;
    std::string out;
    std::string err;
};

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and reopens it: it's becomes 'it'\''s'.
inline std::string shellQuoted(const std::string& value) {
    std::string quoted = "'";
    for (char c : value) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

inline std::string programPath() {
#ifdef OSTREL_BINARY_DIR
    return std::string(OSTREL_BINARY_DIR) + "/ostrel-mcp";
#else
    return "ostrel-mcp";
#endif
}

// The three streams go through fixed file names in scratch, so a second run there overwrites them;
// the output is read into the result before returning.
inline ProgramRun runProgram(const TempDir& scratch, const std::string& home, const std::vector<std::string>& arguments,
                             const std::string& input, const std::vector<std::string>& environment = {}) {
    writeFile(scratch / "stdin", input);
    // The two variables are cleared so the caller's environment cannot leak in. Test variables
    // come later on the command line, so a test can still set either one.
    std::string command = "env -u OSTREL_CONNECT_PROBE -u OSTREL_TRIGGERED_RUN HOME=" + shellQuoted(home);
    for (const std::string& variable : environment) command += " " + shellQuoted(variable);
    command += " " + shellQuoted(programPath());
    for (const std::string& argument : arguments) command += " " + shellQuoted(argument);
    command += " <" + shellQuoted(scratch / "stdin") + " >" + shellQuoted(scratch / "stdout") + " 2>" +
               shellQuoted(scratch / "stderr");
    int raw = std::system(command.c_str());
    ProgramRun run;
    // std::system returns a wait status, not an exit code, so it has to be decoded first.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readFile(scratch / "stdout");
    run.err = readFile(scratch / "stderr");
    return run;
}

} // namespace ostrel::testing
