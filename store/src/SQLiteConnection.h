// Internal to the store: one SQLite connection and its prepared statements,
// closed and finalized on scope exit, so an error is always built from the
// connection before it goes away.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "OstrelCore/DictationStore.h"

namespace ostrel::sqlite {

// Milliseconds a statement waits for another connection's lock.
inline constexpr int busyTimeoutMs = 5000;

// How a connection reads the database file. `scan` suits one statement that
// reads most of a large table: the file is read in large blocks rather than
// page by page, which spares a system call per page of every long text a row
// holds before the columns asked for. Results are the same either way.
enum class Reading { byPage, scan };

// The name of the file layer `Reading::scan` opens with; nullptr when it
// could not be registered (connections then read by page).
const char* readAheadLayerName();

class Connection {
public:
    // Creates the file's folder (platform::FileError passes through), opens the
    // file read-write (created when missing), sets the busy timeout and the
    // write-ahead journal. Throws StoreError.
    explicit Connection(const std::string& path, Reading reading = Reading::byPage);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return db_; }
    // The connection's most recent primary result code and message.
    StoreError lastError() const;
    // Runs a script of one or more statements; throws StoreError.
    void exec(const char* sql) const;
    // Same, reporting failure instead of throwing.
    bool tryExec(const char* sql) const;
    int64_t lastInsertRowID() const;

private:
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    // Throws StoreError when the statement does not prepare.
    Statement(const Connection& connection, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Positions count from 1. Texts are bound with their byte length, so a
    // NUL inside is stored too.
    void bindText(int position, std::string_view text);
    void bindOptionalText(int position, const std::optional<std::string>& text);
    void bindInt64(int position, int64_t value);
    void bindOptionalInt64(int position, std::optional<int64_t> value);
    void bindDouble(int position, double value);

    // True for a row, false at the end; any other result throws StoreError.
    bool step();
    // Steps once and requires completion; throws StoreError otherwise.
    void run();

    bool isNull(int column) const;
    int64_t int64(int column) const;
    double real(int column) const;
    // NULL reads as ""; bytes that are not UTF-8 are repaired to U+FFFD.
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::optional<int64_t> optionalInt64(int column) const;
    // The column's bytes as they are, valid until the next step; NULL reads
    // as "". Not repaired: callers check what they need.
    std::string_view textView(int column) const;

private:
    void check(int rc) const;

    const Connection& connection_;
    sqlite3_stmt* stmt_ = nullptr;
};

} // namespace ostrel::sqlite
