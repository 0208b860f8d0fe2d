// A connection that reads the file in blocks sees exactly what a page-reading
// connection sees: rows whose texts span many overflow pages and several
// blocks, rows still in the write-ahead log, and the file changed between its
// reads by another connection's commits, checkpoints and a vacuum.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "store/src/SQLiteConnection.h"

namespace {

using ostrel::sqlite::Connection;
using ostrel::sqlite::Reading;
using ostrel::sqlite::Statement;
using ostrel::testing::TempDir;

std::string filler(size_t bytes, unsigned seed) {
    std::string text;
    text.reserve(bytes);
    for (size_t i = 0; i < bytes; ++i) text.push_back(static_cast<char>('a' + (i * 7 + seed) % 26));
    return text;
}

// Every row as one text, newest first, the texts' bytes included.
std::vector<std::string> everyRow(const Connection& db) {
    Statement statement(db, "SELECT id, title, body, notes, count FROM items ORDER BY id DESC");
    std::vector<std::string> rows;
    while (statement.step()) {
        rows.push_back(std::to_string(statement.int64(0)) + "|" + statement.text(1) + "|" +
                       std::string(statement.textView(2)) + "|" + std::string(statement.textView(3)) + "|" +
                       std::to_string(statement.int64(4)));
    }
    return rows;
}

// Long rows have bodies from empty to several blocks long, so rows cross
// blocks; short rows keep the whole file within the blocks a reader keeps,
// so a block left from an earlier read would be served again.
void insertRows(const Connection& db, int from, int count, bool longRows) {
    for (int i = from; i < from + count; ++i) {
        Statement statement(db, "INSERT INTO items (title, body, notes, count) VALUES (?, ?, ?, ?)");
        const size_t bodyBytes = static_cast<size_t>(longRows ? (i % 5 == 0 ? 700000 : (i * 3779) % 20000) : i % 90);
        const size_t notesBytes = static_cast<size_t>(longRows ? i * 131 % 9000 : i % 40);
        statement.bindText(1, "item " + std::to_string(i));
        statement.bindText(2, filler(bodyBytes, static_cast<unsigned>(i)));
        statement.bindText(3, filler(notesBytes, static_cast<unsigned>(i + 3)));
        statement.bindInt64(4, i * 11);
        statement.run();
    }
}

TEST(SQLiteConnectionReadAhead, ReadsWhatAPageReaderReadsAsTheFileChanges) {
    for (bool longRows : {false, true}) {
        SCOPED_TRACE(longRows ? "long rows" : "short rows");
        TempDir dir;
        const std::string path = dir / "items.db";
        Connection writer(path);
        writer.exec("CREATE TABLE items (id INTEGER PRIMARY KEY, title TEXT, body TEXT, notes TEXT, count INTEGER)");
        insertRows(writer, 1, 40, longRows);

        Connection scanner(path, Reading::scan);
        Connection reference(path);
        const auto agree = [&](const char* step) {
            std::vector<std::string> expected = everyRow(reference);
            EXPECT_EQ(everyRow(scanner), expected) << step;
            return expected.size();
        };

        EXPECT_EQ(agree("first read"), 40u);
        // Rows only in the log, then moved into the file.
        insertRows(writer, 41, 15, longRows);
        writer.exec("UPDATE items SET notes = 'changed ' || notes, count = count + 1 WHERE id % 3 = 0");
        EXPECT_EQ(agree("rows in the log"), 55u);
        writer.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        EXPECT_EQ(agree("after a checkpoint"), 55u);
        writer.exec("UPDATE items SET title = title || ' renamed', count = count * 2");
        writer.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        EXPECT_EQ(agree("rows changed in place"), 55u);
        // Freed pages reused by new rows, then the whole file rewritten smaller.
        writer.exec("DELETE FROM items WHERE id % 4 = 1");
        insertRows(writer, 56, 10, longRows);
        writer.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        agree("pages reused");
        writer.exec("DELETE FROM items WHERE id < 30");
        writer.exec("VACUUM");
        writer.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        agree("after a vacuum");
    }
}

} // namespace
