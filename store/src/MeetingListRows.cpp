// The notes state needs the notes only to look at them once: they are read
// in place from the row, never copied, and the transcript is not read at all.
#include "OstrelCore/MeetingListRows.h"

#include "OstrelPlatform/Text.h"
#include "SQLiteConnection.h"

namespace ostrel {

using sqlite::Connection;
using sqlite::Statement;

MeetingNotesState MeetingListRows::notesStateOf(std::string_view formattedNotes) {
    // Records hold repaired text; the rare invalid notes are repaired the same way.
    std::string repaired;
    if (!platform::text::isValidUTF8(formattedNotes)) {
        repaired = platform::text::repairUTF8(formattedNotes);
        formattedNotes = repaired;
    }
    std::string_view trimmed = platform::text::trimWhitespaceAndNewlines(formattedNotes);
    if (trimmed.empty()) return MeetingNotesState::missing;
    // Lower-casing the whole text maps no other character onto this ASCII
    // marker's letters in a way that could complete it (the Kelvin sign
    // becomes a "k", which it lacks; a dotted capital I becomes "i" and a
    // combining dot, which cannot precede its "p"), so a caseless ASCII
    // search finds exactly what a search of the lower-cased text finds.
    if (platform::text::findASCIICaseless(trimmed, "## raw transcript"))
        return MeetingNotesState::rawTranscriptFallback;
    return MeetingNotesState::structuredNotes;
}

std::vector<MeetingListRow> MeetingListRows::recent(const DictationStore& store, int64_t limit,
                                                    std::optional<int64_t> folderID) {
    Connection db(store.databaseURL());
    std::string sql =
        "SELECT id, title, start_time, duration_seconds, formatted_notes, word_count, folder_id\nFROM meetings\n";
    if (folderID) sql += "WHERE folder_id = ?\n";
    sql += "ORDER BY id DESC\nLIMIT ?";
    Statement statement(db, sql);
    int position = 1;
    if (folderID) statement.bindInt64(position++, *folderID);
    statement.bindInt64(position, limit);

    std::vector<MeetingListRow> rows;
    while (statement.step()) {
        MeetingListRow row;
        row.id = statement.int64(0);
        row.title = statement.text(1);
        row.startTime = statement.text(2);
        row.durationSeconds = statement.real(3);
        row.notesState = notesStateOf(statement.textView(4));
        row.wordCount = statement.int64(5);
        row.folderID = statement.optionalInt64(6);
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace ostrel
