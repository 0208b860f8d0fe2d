// The store over the desktop application's SQLite database of meetings,
// dictations and meeting folders. It holds no connection: every operation
// opens its own (write-ahead log, 5 s busy timeout), finalizes and closes it
// before returning or throwing.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "OstrelCore/Records.h"
#include "OstrelPlatform/Time.h"

namespace ostrel {

// A failing SQLite call: SQLite's primary result code and its message, both
// taken from the connection before it was closed. Failing to create the
// database's folder is not one of these: platform::FileError passes through.
class StoreError : public std::runtime_error {
public:
    static constexpr const char* domain = "OstrelDB";

    StoreError(int code, const std::string& message) : std::runtime_error(message), code(code), message(message) {}

    int code;            // e.g. 1 (SQLITE_ERROR), 5 (SQLITE_BUSY), 19 (SQLITE_CONSTRAINT)
    std::string message; // sqlite3_errmsg
};

class DictationStore {
public:
    // Over OstrelPaths::defaultDatabaseURL("Ostrel").
    DictationStore();
    explicit DictationStore(std::string databaseURL);

    const std::string& databaseURL() const { return databaseURL_; }
    const std::string& databasePath() const { return databaseURL_; }
    const std::string& resolvedDatabaseURL() const { return databaseURL_; }

    // Whether anything exists at the path, links followed (a dangling link
    // counts as nothing). Opens nothing, creates nothing.
    bool databaseExists() const;

    // Every operation below opens the file (creating it and its folder when
    // missing) and throws StoreError on any failing SQLite call, a step that
    // ends in anything but a row or completion included: an error never reads
    // as an empty or shortened result.

    // Creates whatever part of the schema is missing; safe to run again.
    void migrateIfNeeded() const;

    // Newest first (descending id). A negative limit means every row. The
    // search, trimmed, matches title, transcript or notes literally (LIKE with
    // %, _ and \ escaped; ASCII letters without regard to case); blank means none.
    std::vector<MeetingRecord> recentMeetings(int64_t limit, std::optional<int64_t> folderID = std::nullopt,
                                              const std::optional<std::string>& search = std::nullopt) const;
    // nullopt when no meeting has the id.
    std::optional<MeetingRecord> meeting(int64_t id) const;
    // Newest first; the date texts bound the stored timestamps as texts.
    std::vector<DictationRecord> recentDictations(int64_t limit, int64_t offset,
                                                  const std::optional<std::string>& fromDate = std::nullopt,
                                                  const std::optional<std::string>& toDate = std::nullopt) const;
    std::optional<DictationRecord> dictation(int64_t id) const;

    // Updates never check that the row exists: an unknown id changes nothing.
    void updateMeetingNotes(int64_t id, std::string_view formattedNotes) const;
    void updateMeeting(int64_t id, std::string_view title, std::string_view formattedNotes) const;
    void updateMeetingTitle(int64_t id, std::string_view title) const;
    // nullopt takes the meeting out of every folder; the folder is not verified.
    void moveMeeting(int64_t id, std::optional<int64_t> toFolder) const;

    // Words: pieces between white-space characters (grapheme clusters).
    static int64_t countWords(std::string_view text);

    // The timestamp is the end time; all times are stored as ISO 8601 UTC.
    void insertDictation(std::string_view text, double durationSeconds, std::string_view appContext,
                         platform::Instant startedAt, platform::Instant endedAt) const;
    // Duration is end minus start, 0 when not above 0. The new id is not returned.
    void insertMeeting(std::string_view title, const std::optional<std::string>& calendarEventID,
                       platform::Instant startTime, platform::Instant endTime, std::string_view rawTranscript,
                       std::string_view formattedNotes, const std::optional<std::string>& micAudioPath,
                       const std::optional<std::string>& systemAudioPath) const;

    void deleteDictation(int64_t id) const;
    void clearDictations() const;
    void clearMeetings() const; // folders stay

    // Returns the new folder's id.
    int64_t createFolder(std::string_view name) const;
    void renameFolder(int64_t id, std::string_view name) const;
    // Detaches the folder's meetings and deletes it, in one transaction.
    void deleteFolder(int64_t id) const;
    // By sort order, then id.
    std::vector<MeetingFolder> listFolders() const;

    // A dictation counts for the day of its timestamp in `calendar`; the
    // current streak ends today or yesterday relative to `now`.
    DictationStats dictationStats(const platform::Calendar& calendar, platform::Instant now) const;
    MeetingStats meetingStats() const;

    struct Streaks {
        int64_t current = 0;
        int64_t longest = 0;
        bool operator==(const Streaks&) const = default;
    };
    // Days are instants mapped to the start of their day in `calendar`.
    static Streaks computeStreak(const std::vector<platform::Instant>& days, const platform::Calendar& calendar,
                                 platform::Instant now);

private:
    std::string databaseURL_;
};

} // namespace ostrel
