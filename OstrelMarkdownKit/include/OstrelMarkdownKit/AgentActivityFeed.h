// The agent activity feed "agent-activity-log.jsonl" in the support directory:
// one compact, sorted-key JSON line per agent action, kept to the last 60 days
// and the newest 300 entries, rewritten whole on every append.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelPlatform/FileLock.h"
#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/Time.h"

namespace ostrel {

struct AgentActivityFeed {
    AgentActivityFeed() = delete;

    static constexpr std::string_view fileName = "agent-activity-log.jsonl";
    static constexpr size_t maxEntries = 300;
    static constexpr int retentionDays = 60;

    struct Entry {
        platform::Instant ts; // whole seconds when read from a file
        std::string tool;
        std::optional<std::string> detail;
        std::optional<std::string> path;
        bool triggered = false; // the desktop application started the run
        std::optional<std::string> client;
        bool operator==(const Entry&) const = default;
    };

    // What an append did, so a caller can report a skipped one.
    enum class AppendResult {
        written,
        noSupportDirectory, // nothing created
        unreadable,         // the feed exists but could not be read; left untouched
        writeFailed,        // the old file stays as it was
        locked,             // others held the feed's lock past the wait (lockWait); left untouched
        folderHeld,         // another program held the support folder past the wait; left untouched
    };

    // How long an append waits for others' holds on the feed's lock before
    // it gives the entry up (as AgentActivityLog::lockWait and lockCap).
    static constexpr std::chrono::milliseconds lockWait{450};
    static constexpr std::chrono::milliseconds lockCap{5000};

    static std::string fileURL(const std::string& supportDirectory);

    // The entry's JSON line without the line feed: sorted keys, "/" written
    // as "\/", absent fields left out, "ts" in whole seconds with "Z". Absent
    // when a text is not valid UTF-8.
    static std::optional<std::string> encodedLine(const Entry& entry);

    // The entries that decode, in file order. Each line stands alone: a line
    // that is not valid UTF-8, not JSON, lacks "ts", "tool" or "triggered",
    // has a value of the wrong type or a "ts" with fractions is skipped.
    static std::vector<Entry> entries(std::string_view fileBytes);

    // Entries not older than 60 calendar days before `now`, sorted by time
    // (stable), of those the newest 300.
    static std::vector<Entry> capped(std::vector<Entry> entries, platform::Instant now,
                                     const platform::Calendar& calendar);

    // The feed's entries in file order; empty when missing or unreadable.
    static std::vector<Entry> load(const std::string& supportDirectory,
                                   const platform::FileManager& fileManager = platform::files());

    // Adds the entry and rewrites the feed atomically, capped. Concurrent
    // appends (from several processes) are serialised by a lock file beside
    // the feed, waited for at most lockWait. Only a missing feed counts as
    // empty: an existing feed that cannot be read, or whose lock another
    // still holds, is left alone and nothing is written.
    static AppendResult append(const Entry& entry, const std::string& supportDirectory, platform::Instant now,
                               const platform::Calendar& calendar = platform::Calendar::current(),
                               const platform::FileManager& fileManager = platform::files());

    // append up to the write: the lock stays held by the value and the new
    // contents wait in it, so the caller can write the feed together with
    // other files (see AgentActivityFiles). `result` is `written` while the
    // contents still await their write.
    struct PreparedAppend {
        AppendResult result = AppendResult::writeFailed;
        std::optional<platform::FileLock> lock;
        std::string fileURL;
        std::string contents;
    };
    static PreparedAppend prepareAppend(const Entry& entry, const std::string& supportDirectory, platform::Instant now,
                                        const platform::Calendar& calendar = platform::Calendar::current(),
                                        const platform::FileManager& fileManager = platform::files());

    // The entry for notes an agent posted to a meeting.
    static Entry postNotesEntry(const std::optional<std::string>& title, const std::string& path,
                                platform::Instant now);
};

} // namespace ostrel
