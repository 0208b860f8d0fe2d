// The agent activity log "agent-activity.json" in the support directory: per
// local calendar day, how often agents called each tool, pruned to the last
// 60 days on every update.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "OstrelPlatform/FileLock.h"
#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/Time.h"

namespace ostrel {

struct AgentActivityLog {
    AgentActivityLog() = delete;

    static constexpr std::string_view fileName = "agent-activity.json";
    static constexpr int keepDays = 60;

    // Day key ("2026-03-05") -> tool name -> number of calls.
    using Log = std::map<std::string, std::map<std::string, int64_t>>;

    // What a recorded call did, so a caller can report a skipped one.
    enum class RecordResult {
        written,
        unreadable,  // the log exists but could not be read; left untouched
        writeFailed, // includes a missing folder: nothing is created
        locked,      // others held the log's lock past the wait (lockWait); left untouched
        folderHeld,  // another program held the support folder past the wait; left untouched
    };

    // How long a record waits for others' holds on the log's lock before it
    // gives the call up uncounted: lockWait once no holder makes progress
    // (a server stopped while it held the lock), lockCap while live ones
    // keep handing it on. With the feed's and the support folder's waits
    // (AgentActivityFiles), a holder that stopped holds a tool call back by
    // a second at most; a live writer holds the lock for a read and a small
    // rewrite, far less. The cap is longer than that: many servers on a
    // loaded machine queue for their turns, and while each turn makes
    // progress a lost count would be a wrong one.
    static constexpr std::chrono::milliseconds lockWait{450};
    static constexpr std::chrono::milliseconds lockCap{5000};

    static std::string fileURL(const std::string& supportDirectory);

    // "%04d-%02d-%02d" of the moment's day in the calendar's zone.
    static std::string dayKey(platform::Instant moment, const platform::Calendar& calendar);

    static Log bumped(Log log, std::string_view tool, const std::string& dayKey);

    // Without the days whose key sorts before the day 60 days before `now`.
    static Log pruned(Log log, platform::Instant now, const platform::Calendar& calendar);

    // Calls in the last `lastDays` days, today included; 0 for fewer than 1 day.
    static int64_t totalCalls(const Log& log, int lastDays, platform::Instant now, const platform::Calendar& calendar);
    static int64_t totalCalls(const Log& log, int lastDays, platform::Instant now, const platform::Calendar& calendar,
                              const std::function<bool(const std::string&)>& matching);

    // Empty when the file is missing, unreadable or not such a map.
    static Log load(const std::string& fileURL, const platform::FileManager& fileManager = platform::files());

    // Counts one call of `tool` today and rewrites the file atomically.
    // Concurrent records (from several processes) are serialised by a lock
    // file beside the log, waited for at most lockWait. A log that reads but
    // does not decode starts afresh; one that exists but cannot be read, or
    // whose lock another still holds, is left alone and nothing is written.
    static RecordResult recordCall(std::string_view tool, const std::string& fileURL, platform::Instant now,
                                   const platform::Calendar& calendar = platform::Calendar::current(),
                                   const platform::FileManager& fileManager = platform::files());

    // recordCall up to the write: the lock stays held by the value and the
    // new contents wait in it, so the caller can write the log together with
    // other files (see AgentActivityFiles). `result` is `written` while the
    // contents still await their write.
    struct PreparedRecord {
        RecordResult result = RecordResult::writeFailed;
        std::optional<platform::FileLock> lock;
        std::string fileURL;
        std::string contents;
    };
    static PreparedRecord prepareCall(std::string_view tool, const std::string& fileURL, platform::Instant now,
                                      const platform::Calendar& calendar = platform::Calendar::current(),
                                      const platform::FileManager& fileManager = platform::files());
};

} // namespace ostrel
