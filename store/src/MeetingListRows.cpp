// The notes state needs the notes only to look at them once: they are read
// in place from the row, never copied, and the transcript is not selected.
#include "OstrelCore/MeetingListRows.h"

#include "OstrelPlatform/Text.h"
#include "SQLiteConnection.h"

namespace ostrel {

using sqlite::Connection;
using sqlite::Statement;

MeetingNotesState MeetingListRows::notesStateOf(std::string_view formattedNotes) {
    // Records hold repaired text, trimmed here. Repair replaces only bytes of
    // broken sequences, never an ASCII byte, so this ASCII marker is in the
    // repaired text exactly when it is in these bytes; and trimming, which
    // drops only white space, cannot cut into it. Long notes that carry the
    // marker are then decided without checking all their bytes.
    //
    // Lower-casing the whole text maps no other character onto the marker's
    // letters in a way that could complete it (the Kelvin sign becomes a
    // "k", which it lacks; a dotted capital I becomes "i" and a combining
    // dot, which cannot precede its "p"), so a caseless ASCII search finds
    // exactly what a search of the lower-cased text finds.
    if (platform::text::findASCIICaseless(formattedNotes, "## raw transcript"))
        return MeetingNotesState::rawTranscriptFallback;
    // A repaired text holds a replacement character, which is no white space.
    if (!platform::text::isValidUTF8(formattedNotes)) return MeetingNotesState::structuredNotes;
    if (platform::text::trimWhitespaceAndNewlines(formattedNotes).empty()) return MeetingNotesState::missing;
    return MeetingNotesState::structuredNotes;
}

std::vector<MeetingListRow> MeetingListRows::recent(const DictationStore& store, int64_t limit,
                                                    std::optional<int64_t> folderID) {
    std::vector<MeetingListRow> rows;
    forEachRecent(store, limit, folderID, [&rows](const MeetingListRow& row) { rows.push_back(row); });
    return rows;
}

void MeetingListRows::forEachRecent(const DictationStore& store, int64_t limit, std::optional<int64_t> folderID,
                                    const std::function<void(const MeetingListRow&)>& visit) {
    // Every row's word count and folder lie past its transcript's overflow
    // pages, so a list of the newest rows reads nearly the whole table
    // whatever it selects: read it in large blocks. A folder's rows come
    // through its index, scattered over the file, and are read by page.
    Connection db(store.databaseURL(), folderID ? sqlite::Reading::byPage : sqlite::Reading::scan);
    std::string sql =
        "SELECT id, title, start_time, duration_seconds, formatted_notes, word_count, folder_id\nFROM meetings\n";
    if (folderID) sql += "WHERE folder_id = ?\n";
    sql += "ORDER BY id DESC\nLIMIT ?";
    Statement statement(db, sql);
    int position = 1;
    if (folderID) statement.bindInt64(position++, *folderID);
    statement.bindInt64(position, limit);

    MeetingListRow row;
    while (statement.step()) {
        row.id = statement.int64(0);
        row.title = statement.text(1);
        row.startTime = statement.text(2);
        row.durationSeconds = statement.real(3);
        row.notesState = notesStateOf(statement.textView(4));
        row.wordCount = statement.int64(5);
        row.folderID = statement.optionalInt64(6);
        visit(row);
    }
}

} // namespace ostrel
