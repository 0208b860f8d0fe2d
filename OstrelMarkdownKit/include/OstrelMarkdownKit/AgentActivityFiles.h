// The two activity files an agent's call rewrites, replaced one at a time
// or together: the new contents go to temporaries, each flushed on its own
// (never the whole file system), then each takes its name and the support
// folder is synced once. Each file keeps its own lock (held by its prepared
// value until the write is done) and outcome.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "OstrelMarkdownKit/AgentActivityFeed.h"
#include "OstrelMarkdownKit/AgentActivityLog.h"

namespace ostrel {

struct AgentActivityFiles {
    AgentActivityFiles() = delete;

    // How long a write waits for another program's exclusive hold on the
    // support folder (a cleaner's, or a foreign program's) before it gives
    // that file up as `folderHeld`.
    static constexpr std::chrono::milliseconds folderWait{50};

    // Writes whichever of the prepared updates is given and still `written`;
    // one whose file cannot be written becomes `writeFailed`, leaving its old
    // file as it was and the other's write unaffected; one whose folder stays
    // held past folderWait becomes `folderHeld`, likewise. A write is given
    // up as `writeFailed` once platform::interrupted() says so (a caller's
    // guard noted a stop signal), also while it waits for the folder, before
    // its file takes its name.
    static void writeTogether(AgentActivityLog::PreparedRecord* record, AgentActivityFeed::PreparedAppend* append);
    // One file alone, the same way.
    static void write(AgentActivityLog::PreparedRecord& record) { writeTogether(&record, nullptr); }
    static void write(AgentActivityFeed::PreparedAppend& append) { writeTogether(nullptr, &append); }

    // Removes the temporaries of the two files that writers killed before
    // they could clean up left in the support directory, only when no live
    // writer (in whatever pid namespace) holds the folder; otherwise nothing.
    // Returns how many went.
    static size_t removeAbandoned(const std::string& supportDirectory);
};

} // namespace ostrel
