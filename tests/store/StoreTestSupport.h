// Helpers for the store's tests: a scoped environment variable and working
// folder, and a raw SQLite connection for looking behind the store's back.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

#include "ScopedEnv.h"

namespace ostrel::testing {

// Makes `path` the working folder for one scope.
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const std::string& path) {
        char* old = ::getcwd(nullptr, 0);
        if (old == nullptr) throw std::runtime_error("getcwd failed");
        old_ = old;
        std::free(old);
        if (::chdir(path.c_str()) != 0) throw std::runtime_error("cannot enter " + path);
    }
    ~ScopedWorkingDirectory() {
        if (::chdir(old_.c_str()) != 0) std::perror("chdir");
    }
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

private:
    std::string old_;
};

// A direct connection to a database file, for arranging what the store's own
// writes cannot make (NULL columns, old schemas, triggers) and for checking
// what it wrote.
class RawDatabase {
public:
    explicit RawDatabase(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            throw std::runtime_error("cannot open " + path);
        }
        sqlite3_busy_timeout(db_, 5000);
    }
    ~RawDatabase() { sqlite3_close_v2(db_); }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    void exec(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message ? message : "?";
            sqlite3_free(message);
            throw std::runtime_error("SQL failed: " + text + " in " + sql);
        }
    }

    // Each row as texts (NULL as "<null>"), columns joined by "|".
    std::vector<std::string> rows(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(db_));
        }
        std::vector<std::string> out;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                if (i > 0) row += "|";
                const unsigned char* text = sqlite3_column_text(stmt, i);
                row += text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt, i))
                            : std::string("<null>");
            }
            out.push_back(row);
        }
        sqlite3_finalize(stmt);
        return out;
    }

    std::string value(const std::string& sql) {
        auto all = rows(sql);
        return all.empty() ? std::string("<none>") : all.front();
    }

    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

} // namespace ostrel::testing
