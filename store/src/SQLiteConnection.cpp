// SQLite connections and statements for the store, over the C API.
#include "SQLiteConnection.h"

#include <sys/stat.h>

#include "OstrelPlatform/FileSystem.h"
#include "OstrelPlatform/Paths.h"
#include "OstrelPlatform/Text.h"

namespace ostrel::sqlite {

namespace {

StoreError errorFrom(sqlite3* db, int fallbackCode) {
    if (db == nullptr) return StoreError(fallbackCode & 0xff, sqlite3_errstr(fallbackCode));
    // The primary code, also should extended codes ever be switched on.
    return StoreError(sqlite3_errcode(db) & 0xff, sqlite3_errmsg(db));
}

// SQLite opens the rollback journal it finds beside the database for
// reading, and opening a FIFO for reading waits for a writer that may never
// come; a database, journal, log or index that is no regular file is
// refused before SQLite opens anything.
void refuseSpecialFiles(const std::string& path) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        const std::string name = path + suffix;
        struct stat info {};
        if (::stat(name.c_str(), &info) != 0 || S_ISREG(info.st_mode)) continue;
        throw StoreError(SQLITE_CANTOPEN, "'" + platform::text::repairUTF8(name) + "' is not a regular file");
    }
}

} // namespace

Connection::Connection(const std::string& path, Reading reading) {
    std::string folder = platform::path::deletingLastComponent(path);
    if (!folder.empty()) platform::files().createDirectories(folder);

    // This SQLite reads a name beginning "file:" as a URI (options such as
    // "mode=memory" included); "./" keeps it the relative path it names here.
    const std::string openPath = path.rfind("file:", 0) == 0 ? "./" + path : path;
    refuseSpecialFiles(openPath);
    const char* layer = reading == Reading::scan ? readAheadLayerName() : nullptr;
    int rc = sqlite3_open_v2(openPath.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, layer);
    if (rc != SQLITE_OK) {
        StoreError error = errorFrom(db_, rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw error;
    }
    // The running application writes the same file: wait for its locks
    // rather than failing at once.
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    if (!tryExec("PRAGMA journal_mode=WAL")) {
        StoreError error = lastError();
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw error;
    }
    // Lets SQLite fetch pages in place, which the read-ahead layer serves
    // from its blocks; it maps nothing. Without it pages are read, as ever.
    if (layer != nullptr) tryExec("PRAGMA mmap_size=1073741824");
}

Connection::~Connection() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

StoreError Connection::lastError() const { return errorFrom(db_, SQLITE_ERROR); }

void Connection::exec(const char* sql) const {
    if (!tryExec(sql)) throw lastError();
}

bool Connection::tryExec(const char* sql) const {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

int64_t Connection::lastInsertRowID() const { return sqlite3_last_insert_rowid(db_); }

Statement::Statement(const Connection& connection, std::string_view sql) : connection_(connection) {
    int rc = sqlite3_prepare_v2(connection.handle(), sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        StoreError error = connection.lastError();
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw error;
    }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

void Statement::check(int rc) const {
    if (rc != SQLITE_OK) throw connection_.lastError();
}

void Statement::bindText(int position, std::string_view text) {
    // A null pointer would bind SQL NULL; an empty text must stay a text.
    const char* bytes = text.data() != nullptr ? text.data() : "";
    check(sqlite3_bind_text64(stmt_, position, bytes, static_cast<sqlite3_uint64>(text.size()), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
}

void Statement::bindOptionalText(int position, const std::optional<std::string>& text) {
    if (text) {
        bindText(position, *text);
    } else {
        check(sqlite3_bind_null(stmt_, position));
    }
}

void Statement::bindInt64(int position, int64_t value) {
    check(sqlite3_bind_int64(stmt_, position, static_cast<sqlite3_int64>(value)));
}

void Statement::bindOptionalInt64(int position, std::optional<int64_t> value) {
    if (value) {
        bindInt64(position, *value);
    } else {
        check(sqlite3_bind_null(stmt_, position));
    }
}

void Statement::bindDouble(int position, double value) { check(sqlite3_bind_double(stmt_, position, value)); }

bool Statement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw connection_.lastError();
}

void Statement::run() {
    if (step()) throw StoreError(SQLITE_MISUSE, "statement returned a row where none was expected");
}

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

int64_t Statement::int64(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::text(int column) const {
    const std::string_view value = textView(column);
    // Keeps invalid bytes away from the JSON writer, which refuses them.
    if (!platform::text::isValidUTF8(value)) return platform::text::repairUTF8(value);
    return std::string(value);
}

std::optional<std::string> Statement::optionalText(int column) const {
    if (isNull(column)) return std::nullopt;
    return text(column);
}

std::string_view Statement::textView(int column) const {
    const unsigned char* bytes = sqlite3_column_text(stmt_, column);
    if (bytes == nullptr) return {};
    return {reinterpret_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(stmt_, column))};
}

std::optional<int64_t> Statement::optionalInt64(int column) const {
    if (isNull(column)) return std::nullopt;
    return int64(column);
}

} // namespace ostrel::sqlite
