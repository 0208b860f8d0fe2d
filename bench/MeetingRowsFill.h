// Fills a store's meetings table for the listing benchmarks in one
// transaction through a raw connection: the store's own inserts open a
// connection each, which is right for the application but slow for 100,000
// rows. Any SQLite failure ends the program, so no benchmark times a store
// that was only half filled.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <sqlite3.h>

namespace ostrel::bench {

struct MeetingRowText {
    std::string title;
    std::string transcript;
    std::string notes;
};

inline void insertMeetingRows(const std::string& path, int meetings, const std::function<MeetingRowText(int)>& row) {
    sqlite3* db = nullptr;
    const auto check = [&db](int rc, int expected = SQLITE_OK) {
        if (rc != expected) {
            std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
            std::exit(1);
        }
    };
    check(sqlite3_open(path.c_str(), &db));
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO meetings (title, start_time, end_time, duration_seconds, raw_transcript, "
                             "formatted_notes, word_count, folder_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                             -1, &insert, nullptr));
    for (int i = 0; i < meetings; ++i) {
        const MeetingRowText text = row(i);
        sqlite3_bind_text(insert, 1, text.title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, "2026-01-01T10:00:00Z", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, "2026-01-01T10:30:00Z", -1, SQLITE_STATIC);
        sqlite3_bind_double(insert, 4, 1800);
        sqlite3_bind_text(insert, 5, text.transcript.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 6, text.notes.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 7, 300);
        // Every tenth meeting lies in the first folder.
        if (i % 10 == 0)
            sqlite3_bind_int64(insert, 8, 1);
        else
            sqlite3_bind_null(insert, 8);
        check(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_close(db);
}

} // namespace ostrel::bench
