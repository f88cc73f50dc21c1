// Small RAII helpers over the SQLite C API for the benchmark programs.
#pragma once

#include <sqlite3.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bench/log_generator.h"

namespace qso::bench {

class Db {
public:
    // Without SQLite's own locking of each call, as the tools open their logs
    // (one thread uses a connection).
    explicit Db(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw std::runtime_error("cannot open " + path + ": " + msg);
        }
    }
    ~Db() { sqlite3_close(db_); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    sqlite3* get() const { return db_; }

    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = err ? err : sqlite3_errmsg(db_);
            sqlite3_free(err);
            throw std::runtime_error("SQL failed: " + msg);
        }
    }

    // Closes now, so that the time of the final write-out can be measured.
    void close() {
        if (sqlite3_close(db_) != SQLITE_OK) throw std::runtime_error("close failed");
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
};

// One prepared INSERT of all 22 columns, reused for every row.
class RowInserter {
public:
    explicit RowInserter(Db& db) : db_(db) {
        std::string sql = "INSERT INTO Contacts VALUES (?";
        for (int i = 1; i < kLogColumns; ++i) sql += ",?";
        sql += ")";
        if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(db.get()));
        }
    }
    ~RowInserter() { sqlite3_finalize(stmt_); }
    RowInserter(const RowInserter&) = delete;
    RowInserter& operator=(const RowInserter&) = delete;

    // Values are bound without a copy: the caller keeps them alive until the
    // call returns.
    template <class Values>
    void insert(const Values& values) {
        for (int i = 0; i < kLogColumns; ++i) {
            const auto& v = values[static_cast<std::size_t>(i)];
            sqlite3_bind_text(stmt_, i + 1, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
        }
        if (sqlite3_step(stmt_) != SQLITE_DONE) {
            throw std::runtime_error(std::string("insert failed: ") + sqlite3_errmsg(db_.get()));
        }
        sqlite3_reset(stmt_);
    }

    void finalize() {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }

private:
    Db& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

inline std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace qso::bench
