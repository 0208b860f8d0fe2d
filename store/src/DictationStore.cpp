// The meetings and dictations store: schema and migration, reads, writes,
// folders and statistics, each operation on a connection of its own.
#include "OstrelCore/DictationStore.h"

#include <algorithm>
#include <utility>

#include "OstrelCore/SupportPaths.h"
#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/Text.h"
#include "SQLiteConnection.h"

namespace ostrel {

using platform::Calendar;
using platform::Instant;
using sqlite::Connection;
using sqlite::Statement;

namespace {

// Keeps meetings, dictations and folders in SQLite, with the database path as the only state an
// object holds. An operation opens a connection, prepares a statement, binds its values by
// position and steps or runs it; the locals then close everything on return or throw. Only the
// migration creates tables and the folder column, so it has to run on a new or older file before
// the other operations can work. Word counts are computed once at insertion, and the statistics
// later sum those stored numbers instead of reading the texts again.
constexpr const char* schemaScript =
    "CREATE TABLE IF NOT EXISTS dictations (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    timestamp TEXT NOT NULL,\n"
    "    duration_seconds REAL,\n"
    "    raw_text TEXT,\n"
    "    app_context TEXT,\n"
    "    word_count INTEGER NOT NULL DEFAULT 0,\n"
    "    source TEXT NOT NULL DEFAULT 'dictation',\n"
    "    started_at TEXT,\n"
    "    ended_at TEXT,\n"
    "    created_at TEXT DEFAULT (datetime('now'))\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS idx_dictations_timestamp ON dictations(timestamp DESC);\n"
    "CREATE TABLE IF NOT EXISTS meetings (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    title TEXT NOT NULL,\n"
    "    calendar_event_id TEXT,\n"
    "    start_time TEXT NOT NULL,\n"
    "    end_time TEXT,\n"
    "    duration_seconds REAL,\n"
    "    raw_transcript TEXT,\n"
    "    formatted_notes TEXT,\n"
    "    mic_audio_path TEXT,\n"
    "    system_audio_path TEXT,\n"
    "    word_count INTEGER NOT NULL DEFAULT 0,\n"
    "    source TEXT NOT NULL DEFAULT 'meeting',\n"
    "    created_at TEXT DEFAULT (datetime('now'))\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS idx_meetings_start_time ON meetings(start_time DESC);";

// Must run before the migration adds meetings.folder_id, which refers to this table. createFolder
// sets only the name, so a new folder starts with sort_order 0.
constexpr const char* foldersScript =
    "CREATE TABLE IF NOT EXISTS meeting_folders (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    name TEXT NOT NULL,\n"
    "    sort_order INTEGER NOT NULL DEFAULT 0,\n"
    "    created_at TEXT DEFAULT (datetime('now'))\n"
    ");";

// The column order is a contract with makeMeetingRecord, which reads by index 0 to 10; insert or
// move a column in both places together. The text stops before FROM so that each caller can add
// its own filter and limit. folder_id is there only after migration.
constexpr const char* meetingSelect =
    "SELECT id, title, start_time, duration_seconds, raw_transcript, formatted_notes, word_count, folder_id, "
    "calendar_event_id, mic_audio_path, system_audio_path";

// Read by index 0 to 5 in makeDictationRecord, so the two must change together.
constexpr const char* dictationSelect = "SELECT id, timestamp, duration_seconds, raw_text, app_context, word_count";

// Expects a statement prepared from meetingSelect and standing on a row. The folder, the calendar
// event and the two audio paths use the optional readers, which keep a NULL apart from a stored
// value such as an empty text.
MeetingRecord makeMeetingRecord(const Statement& row) {
    MeetingRecord record;
    record.id = row.int64(0);
    record.title = row.text(1);
    record.startTime = row.text(2);
    record.durationSeconds = row.real(3);
    record.rawTranscript = row.text(4);
    record.formattedNotes = row.text(5);
    record.wordCount = row.int64(6);
    record.folderID = row.optionalInt64(7);
    record.calendarEventID = row.optionalText(8);
    record.micAudioPath = row.optionalText(9);
    record.systemAudioPath = row.optionalText(10);
    return record;
}

DictationRecord makeDictationRecord(const Statement& row) {
    DictationRecord record;
    record.id = row.int64(0);
    record.timestamp = row.text(1);
    record.durationSeconds = row.real(2);
    record.rawText = row.text(3);
    record.appContext = row.text(4);
    record.wordCount = row.int64(5);
    return record;
}

// Joins with AND and adds no parentheses, so a condition that contains OR must bring its own. The
// conditions hold placeholders and not values; the caller binds the values afterwards in the same
// order.
std::string filterText(const std::vector<std::string>& conditions) {
    if (conditions.empty()) return "";
    return "WHERE " + platform::text::join(conditions, " AND ");
}

// Backslashes first, so the escapes added for % and _ stay single.
std::string likeEscaped(std::string_view text) {
    // The text a\b_c% becomes a\\b\_c\%. Escaping the backslash last would double the ones just
    // added, and % and _ would act as wildcards again. The pattern works only with the ESCAPE '\'
    // clause in the query.
    std::string out = platform::text::replaceAll(text, "\\", "\\\\");
    out = platform::text::replaceAll(out, "%", "\\%");
    return platform::text::replaceAll(out, "_", "\\_");
}

// Yields one row even for an empty table: the count at 0, the words at 1, the seconds at 2. SUM
// over no rows is NULL, which COALESCE turns into 0. Table and alias are pasted into the SQL
// because names cannot be bound, so pass fixed names here and not outside text.
std::string totalsStatement(const char* countAlias, const char* table) {
    return std::string("SELECT\n") + "    COUNT(*) AS " + countAlias + ",\n" +
           "    COALESCE(SUM(word_count), 0) AS total_words,\n" +
           "    COALESCE(SUM(duration_seconds), 0) AS total_duration_seconds\n" + "FROM " + table;
}

// 300 words in 120 seconds give 300 / 2 = 150. A duration of zero or less gives 0 instead of a
// division by zero.
double wordsPerMinute(int64_t words, double durationSeconds) {
    return durationSeconds > 0 ? static_cast<double>(words) / (durationSeconds / 60.0) : 0;
}

// The single-text updates share one shape: text at 1, id at 2, must complete.
void updateText(const std::string& path, const char* sql, std::string_view text, int64_t id) {
    Connection db(path);
    Statement statement(db, sql);
    statement.bindText(1, text);
    statement.bindInt64(2, id);
    statement.run();
}

// Every distinct stored moment a dictation was made, in seconds since 1970,
// ascending. strftime reads the same time texts date() does; texts it cannot
// read are left out.
std::vector<Instant> dictationMoments(const Connection& db) {
    // The cast matters for the order: strftime returns text, and the moments have to sort as
    // numbers. DISTINCT works on whole seconds, so dictations stamped within the same second yield
    // one moment, which is enough for counting days. Ascending order also lets computeStreak reuse
    // one day interval for neighbouring moments.
    Statement statement(db,
                        "SELECT DISTINCT CAST(strftime('%s', timestamp) AS INTEGER) AS used_at FROM dictations "
                        "WHERE strftime('%s', timestamp) IS NOT NULL ORDER BY used_at ASC");
    std::vector<Instant> out;
    while (statement.step()) out.push_back(Instant{static_cast<double>(statement.int64(0))});
    return out;
}

} // namespace

// Delegates to the constructor below; both only store a path, and the disk is first touched by an
// operation.
DictationStore::DictationStore() : DictationStore(OstrelPaths::defaultDatabaseURL(OstrelPaths::defaultAppName)) {}

DictationStore::DictationStore(std::string databaseURL) : databaseURL_(std::move(databaseURL)) {}

bool DictationStore::databaseExists() const {
    // Followed as the kernel follows it: a link to nothing is no database,
    // and opening it would create a file at its target.
    return platform::files().exists(databaseURL_);
}

void DictationStore::migrateIfNeeded() const {
    Connection db(databaseURL_);
    // IF NOT EXISTS leaves an existing table exactly as it is, so a column added to these scripts
    // would not reach older databases; that takes an ALTER like the one below. folder_id is not in
    // the script, which means a new database gets it through the same ALTER as an old one.
    db.exec(schemaScript);
    db.exec(foldersScript);

    // Databases made before folders existed lack the column. Asking first,
    // rather than ignoring the ALTER's outcome, keeps a real failure (a lock
    // held too long) from passing as a finished migration.
    bool hasFolderColumn = false;
    {
        // Column 1 of table_info is the column's name. The inner block finalizes this statement
        // before the ALTER runs, so no open read of the table's schema stands in the way of
        // changing it.
        Statement columns(db, "PRAGMA table_info(meetings)");
        while (columns.step()) {
            if (columns.text(1) == "folder_id") hasFolderColumn = true;
        }
    }
    // Existing meetings get NULL here, which means no folder. SQLite has no IF NOT EXISTS for
    // adding a column, so without the check a second run would fail on a duplicate column.
    if (!hasFolderColumn) db.exec("ALTER TABLE meetings ADD COLUMN folder_id INTEGER REFERENCES meeting_folders(id)");
    // Kept out of schemaScript because the column has to exist first.
    db.exec("CREATE INDEX IF NOT EXISTS idx_meetings_folder ON meetings(folder_id)");
}

// The SQL grows with the filters given, and the values are then bound in the order their
// placeholders were added. Without a folder id the meetings of all folders are read, including
// those in none.
std::vector<MeetingRecord> DictationStore::recentMeetings(int64_t limit, std::optional<int64_t> folderID,
                                                          const std::optional<std::string>& search) const {
    Connection db(databaseURL_);

    // Stays empty for an absent or blank search, and the same test later decides both the
    // condition and its bindings. A search for " 50% " is trimmed and escaped to 50\%, then
    // wrapped as %50\%%, so it finds a literal 50% anywhere in a text.
    std::optional<std::string> pattern;
    if (search) {
        std::string_view trimmed = platform::text::trimWhitespaceAndNewlines(*search);
        if (!trimmed.empty()) pattern = "%" + likeEscaped(trimmed) + "%";
    }
    std::vector<std::string> conditions;
    if (folderID) conditions.emplace_back("folder_id = ?");
    if (pattern) {
        // The outer parentheses keep a folder filter in force: AND binds tighter than OR, so
        // without them a match in the transcript or notes would bring in meetings from other
        // folders. IFNULL makes an unset text compare as empty, so its term is false and not NULL.
        conditions.emplace_back(
            "(title LIKE ? ESCAPE '\\' OR IFNULL(raw_transcript, '') LIKE ? ESCAPE '\\' OR "
            "IFNULL(formatted_notes, '') LIKE ? ESCAPE '\\')");
    }
    std::string sql =
        std::string(meetingSelect) + "\nFROM meetings\n" + filterText(conditions) + "\nORDER BY id DESC\nLIMIT ?";

    Statement statement(db, sql);
    // Placeholders count from 1 in the order they stand in the SQL. With both filters the folder
    // takes 1, the pattern 2 to 4 and the limit 5; with neither, the limit takes 1. A new
    // condition must be bound at the matching point in this sequence.
    int position = 1;
    if (folderID) statement.bindInt64(position++, *folderID);
    if (pattern) {
        for (int i = 0; i < 3; ++i) statement.bindText(position++, *pattern);
    }
    statement.bindInt64(position, limit);

    std::vector<MeetingRecord> out;
    while (statement.step()) out.push_back(makeMeetingRecord(statement));
    return out;
}

std::optional<MeetingRecord> DictationStore::meeting(int64_t id) const {
    Connection db(databaseURL_);
    Statement statement(db, std::string(meetingSelect) + "\nFROM meetings\nWHERE id = ?\nLIMIT 1");
    statement.bindInt64(1, id);
    // No row means an unknown id; a failing step throws instead, so nullopt does not hide an
    // error.
    if (!statement.step()) return std::nullopt;
    return makeMeetingRecord(statement);
}

std::vector<DictationRecord> DictationStore::recentDictations(int64_t limit, int64_t offset,
                                                              const std::optional<std::string>& fromDate,
                                                              const std::optional<std::string>& toDate) const {
    Connection db(databaseURL_);
    std::vector<std::string> conditions;
    // Both bounds are inclusive and compare character by character, so they should have the same
    // form as the stored ISO 8601 texts. A bound that holds only a day sorts before the longer
    // time texts of that day: as a lower bound it takes the day in, as an upper bound it leaves it
    // out.
    if (fromDate) conditions.emplace_back("timestamp >= ?");
    if (toDate) conditions.emplace_back("timestamp <= ?");
    std::string sql = std::string(dictationSelect) + "\nFROM dictations\n" + filterText(conditions) +
                      "\nORDER BY id DESC\nLIMIT ? OFFSET ?";

    Statement statement(db, sql);
    // Same scheme as in recentMeetings: the dates given come first, then limit and offset. The
    // offset skips rows that already passed the date filter, so pages line up only while the
    // bounds stay the same.
    int position = 1;
    if (fromDate) statement.bindText(position++, *fromDate);
    if (toDate) statement.bindText(position++, *toDate);
    statement.bindInt64(position++, limit);
    statement.bindInt64(position, offset);

    std::vector<DictationRecord> out;
    while (statement.step()) out.push_back(makeDictationRecord(statement));
    return out;
}

std::optional<DictationRecord> DictationStore::dictation(int64_t id) const {
    Connection db(databaseURL_);
    Statement statement(db, std::string(dictationSelect) + "\nFROM dictations\nWHERE id = ?\nLIMIT 1");
    statement.bindInt64(1, id);
    if (!statement.step()) return std::nullopt;
    return makeDictationRecord(statement);
}

// Leaves word_count alone, since that number counts the transcript and not the notes.
void DictationStore::updateMeetingNotes(int64_t id, std::string_view formattedNotes) const {
    updateText(databaseURL_, "UPDATE meetings SET formatted_notes = ? WHERE id = ?", formattedNotes, id);
}

// One statement sets both texts, so a reader cannot see the new title with the old notes.
void DictationStore::updateMeeting(int64_t id, std::string_view title, std::string_view formattedNotes) const {
    Connection db(databaseURL_);
    Statement statement(db, "UPDATE meetings SET title = ?, formatted_notes = ? WHERE id = ?");
    statement.bindText(1, title);
    statement.bindText(2, formattedNotes);
    statement.bindInt64(3, id);
    statement.run();
}

void DictationStore::updateMeetingTitle(int64_t id, std::string_view title) const {
    updateText(databaseURL_, "UPDATE meetings SET title = ? WHERE id = ?", title, id);
}

void DictationStore::moveMeeting(int64_t id, std::optional<int64_t> toFolder) const {
    Connection db(databaseURL_);
    Statement statement(db, "UPDATE meetings SET folder_id = ? WHERE id = ?");
    // nullopt is bound as NULL. The folder filter of recentMeetings compares with =, which NULL
    // does not satisfy, so the meeting then appears only in unfiltered lists.
    statement.bindOptionalInt64(1, toFolder);
    statement.bindInt64(2, id);
    statement.run();
}

// Counts the steps from white space into a word, so runs of spaces and spaces at either end add
// nothing: " a  b" gives 2, and an empty or blank text gives 0. Plain ASCII takes a byte loop, and
// other text is split into grapheme clusters first. Both feed the same visitor, which keeps the
// two paths to one rule.
int64_t DictationStore::countWords(std::string_view text) {
    int64_t count = 0;
    bool inWord = false;
    auto visit = [&](bool isSpace) {
        if (isSpace) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    };
    // The cast is needed because char may be signed, and bytes of 0x80 and up would then be
    // negative and pass the test. Empty text counts as ASCII and returns 0 from the short path.
    bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        // In ASCII the only multi-byte cluster is CR LF, itself white space.
        for (char c : text) visit(c == ' ' || (c >= '\t' && c <= '\r'));
        return count;
    }
    // Only text that needs repair is copied; a transcript can be long.
    std::string repaired;
    // Only a view, which may come to point into repaired; that string is declared outside the if
    // so that it outlives the loop below.
    std::string_view valid = text;
    if (!platform::text::isValidUTF8(text)) {
        repaired = platform::text::repairUTF8(text);
        valid = repaired;
    }
    // Neighbouring boundaries enclose one cluster, so n clusters need n + 1 entries. The loop
    // condition i + 1 < size() also copes with an empty list, where size() - 1 would wrap around.
    std::vector<size_t> bounds = platform::text::graphemeBoundaries(valid);
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        // A cluster is white space when its first code point is, and that one
        // lies within the cluster's first four bytes.
        std::string_view lead = valid.substr(bounds[i], std::min<size_t>(bounds[i + 1] - bounds[i], 4));
        // Only the first code point is looked at, so it does not matter if the four-byte cut falls
        // inside a later one.
        std::vector<char32_t> points = platform::text::codePoints(lead);
        visit(!points.empty() && platform::text::isUnicodeWhiteSpace(points.front()));
    }
    return count;
}

void DictationStore::insertDictation(std::string_view text, double durationSeconds, std::string_view appContext,
                                     Instant startedAt, Instant endedAt) const {
    Connection db(databaseURL_);
    Statement statement(db,
                        "INSERT INTO dictations\n"
                        "(timestamp, duration_seconds, raw_text, app_context, word_count, source, started_at, "
                        "ended_at)\n"
                        "VALUES (?, ?, ?, ?, ?, 'dictation', ?, ?)");
    // Formatted once and bound twice, so timestamp and ended_at hold the same text. The duration
    // is stored as the caller gave it and is not checked against the two times.
    std::string ended = platform::iso8601(endedAt);
    statement.bindText(1, ended);
    statement.bindDouble(2, durationSeconds);
    statement.bindText(3, text);
    statement.bindText(4, appContext);
    // Fixed at insertion; totalsStatement sums this column, so a change to countWords affects new
    // rows only.
    statement.bindInt64(5, countWords(text));
    statement.bindText(6, platform::iso8601(startedAt));
    statement.bindText(7, ended);
    statement.run();
}

void DictationStore::insertMeeting(std::string_view title, const std::optional<std::string>& calendarEventID,
                                   Instant startTime, Instant endTime, std::string_view rawTranscript,
                                   std::string_view formattedNotes, const std::optional<std::string>& micAudioPath,
                                   const std::optional<std::string>& systemAudioPath) const {
    Connection db(databaseURL_);
    Statement statement(db,
                        "INSERT INTO meetings\n"
                        "(title, calendar_event_id, start_time, end_time, duration_seconds, raw_transcript, "
                        "formatted_notes, mic_audio_path, system_audio_path, word_count, source)\n"
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'meeting')");
    double duration = endTime.secondsSince(startTime);
    // Written as a negated comparison so that NaN also becomes 0. A meeting ending 300 seconds
    // before its start gives -300 and is stored as 0, which keeps it from reducing the total time
    // in the statistics; both times are still stored as given.
    if (!(duration > 0)) duration = 0;
    statement.bindText(1, title);
    statement.bindOptionalText(2, calendarEventID);
    statement.bindText(3, platform::iso8601(startTime));
    statement.bindText(4, platform::iso8601(endTime));
    statement.bindDouble(5, duration);
    statement.bindText(6, rawTranscript);
    statement.bindText(7, formattedNotes);
    statement.bindOptionalText(8, micAudioPath);
    statement.bindOptionalText(9, systemAudioPath);
    // Counts the transcript only; the notes do not enter the statistics.
    statement.bindInt64(10, countWords(rawTranscript));
    statement.run();
}

void DictationStore::deleteDictation(int64_t id) const {
    Connection db(databaseURL_);
    Statement statement(db, "DELETE FROM dictations WHERE id = ?");
    statement.bindInt64(1, id);
    statement.run();
}

void DictationStore::clearDictations() const {
    Connection db(databaseURL_);
    // The ids are AUTOINCREMENT, so rows added after clearing go on from the highest id used
    // before and an old id does not come to name a new dictation.
    db.exec("DELETE FROM dictations");
}

void DictationStore::clearMeetings() const {
    Connection db(databaseURL_);
    db.exec("DELETE FROM meetings");
}

int64_t DictationStore::createFolder(std::string_view name) const {
    Connection db(databaseURL_);
    Statement statement(db, "INSERT INTO meeting_folders (name) VALUES (?)");
    statement.bindText(1, name);
    statement.run();
    // SQLite keeps this number per connection, so it has to be read from the one that did the
    // insert, before that closes. Names are not unique: creating the same name twice gives two
    // folders with different ids.
    return db.lastInsertRowID();
}

void DictationStore::renameFolder(int64_t id, std::string_view name) const {
    updateText(databaseURL_, "UPDATE meeting_folders SET name = ? WHERE id = ?", name, id);
}

void DictationStore::deleteFolder(int64_t id) const {
    Connection db(databaseURL_);
    // Both statements or neither: a folder must not vanish with meetings still
    // pointing at it, nor meetings lose their folder while it stays.
    db.exec("BEGIN IMMEDIATE");
    // Each statement sits in its own block so that it is finalized before COMMIT. Meetings are
    // detached first because folder_id refers to the folder row, so at no step does a meeting
    // point at a deleted folder.
    try {
        {
            Statement detach(db, "UPDATE meetings SET folder_id = NULL WHERE folder_id = ?");
            detach.bindInt64(1, id);
            detach.run();
        }
        {
            Statement remove(db, "DELETE FROM meeting_folders WHERE id = ?");
            remove.bindInt64(1, id);
            remove.run();
        }
        // Inside the try on purpose: a COMMIT that fails, for instance on a busy database, also
        // leads to the rollback.
        db.exec("COMMIT");
    } catch (...) {
        // Runs while the connection is still open, and the rethrow then hands the caller the error
        // that caused it.
        db.tryExec("ROLLBACK");
        throw;
    }
}

std::vector<MeetingFolder> DictationStore::listFolders() const {
    Connection db(databaseURL_);
    // The three columns follow the field order of MeetingFolder, which is filled by position
    // below. Folders with equal sort_order fall back to id, which is the order they were created
    // in.
    Statement statement(db, "SELECT id, name, created_at FROM meeting_folders ORDER BY sort_order ASC, id ASC");
    std::vector<MeetingFolder> out;
    while (statement.step()) out.push_back(MeetingFolder{statement.int64(0), statement.text(1), statement.text(2)});
    return out;
}

MeetingStats DictationStore::meetingStats() const {
    Connection db(databaseURL_);
    Statement statement(db, totalsStatement("total_meetings", "meetings"));
    MeetingStats stats;
    if (!statement.step()) return stats;
    stats.totalMeetings = statement.int64(0);
    stats.totalWords = statement.int64(1);
    // Total words over total time, so long meetings weigh more. With 100 words in 1 minute and 100
    // in 3 minutes this gives 200 / 4 = 50, not the mean of the two rates.
    stats.averageWPM = wordsPerMinute(stats.totalWords, statement.real(2));
    return stats;
}

DictationStats DictationStore::dictationStats(const Calendar& calendar, Instant now) const {
    Connection db(databaseURL_);
    Statement statement(db, totalsStatement("total_sessions", "dictations"));
    DictationStats stats;
    if (!statement.step()) return stats;
    stats.totalSessions = statement.int64(0);
    stats.totalWords = statement.int64(1);
    double duration = statement.real(2);
    // Uses the connection already open for the totals. Rows whose timestamp cannot be read still
    // count in the totals but add no day to the streaks.
    Streaks streaks = computeStreak(dictationMoments(db), calendar, now);
    stats.averageWordsPerSession =
        stats.totalSessions > 0 ? static_cast<double>(stats.totalWords) / static_cast<double>(stats.totalSessions) : 0;
    stats.averageWPM = wordsPerMinute(stats.totalWords, duration);
    stats.currentStreakDays = streaks.current;
    stats.longestStreakDays = streaks.longest;
    return stats;
}

// Maps the moments to day starts, sorts them, measures the longest run going forward, then walks
// back from today or yesterday for the current one. The input may be unsorted and may name a day
// many times. For days 3, 4 and 5 with now on day 6, both results are 3.
DictationStore::Streaks DictationStore::computeStreak(const std::vector<Instant>& days, const Calendar& calendar,
                                                      Instant now) {
    std::vector<Instant> starts;
    starts.reserve(days.size());
    // Neighbouring moments mostly share a day; ask the calendar once per day.
    std::optional<platform::DateInterval> known;
    for (Instant t : days) {
        // The interval is a cache only: unsorted input costs more calendar calls but gives the
        // same starts.
        if (!known || !known->contains(t)) known = calendar.dayInterval(t);
        starts.push_back(known->start);
    }
    // Needed by the neighbour comparison, by back() as the latest day and by the binary search at
    // the end.
    std::sort(starts.begin(), starts.end());
    if (starts.empty()) return {};

    // Stepping lands on the start of the neighbouring day even where a zone
    // change skips midnight.
    auto nextDay = [&](Instant day) { return calendar.startOfDay(calendar.addingDays(day, 1)); };
    auto previousDay = [&](Instant day) { return calendar.startOfDay(calendar.addingDays(day, -1)); };

    int64_t run = 1;
    int64_t longest = 1;
    for (size_t i = 1; i < starts.size(); ++i) {
        Instant previous = starts[i - 1];
        Instant next = starts[i];
        // A repeated day matches neither branch and leaves the run as it is. Days 1, 2, 2, 3, 5
        // bring run to 3 at day 3; the gap before 5 saves 3 as longest and starts again at 1.
        if (nextDay(previous) == next) {
            ++run;
        } else if (previous != next) {
            longest = std::max(longest, run);
            run = 1;
        }
    }
    // The last run has no gap after it to save it, so it is compared here.
    longest = std::max(longest, run);

    Instant today = calendar.startOfDay(now);
    Instant counting = today;
    // A day without a dictation so far does not break the streak while it lasts: counting then
    // begins at yesterday. If the latest day is neither of the two, the current streak is 0 and
    // the longest still stands.
    if (starts.back() != today) {
        Instant yesterday = previousDay(today);
        if (starts.back() != yesterday) return {0, longest};
        counting = yesterday;
    }
    int64_t current = 0;
    // Relies on exact equality, so previousDay must give the same instants as the day starts
    // collected above; stepping back by a fixed 24 hours would miss them across a clock change.
    // The walk ends at the first day that is not in the list.
    while (std::binary_search(starts.begin(), starts.end(), counting)) {
        ++current;
        counting = previousDay(counting);
    }
    return {current, longest};
}

} // namespace ostrel
