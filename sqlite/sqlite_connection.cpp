#include "sqlite/sqlite_connection.h"

#include <sqlite3.h>

#include "sqlite/sqlite_error.h"

namespace qso::sqlite {

namespace {

// SQLite's memory statistics take a global lock on every allocation, and the
// tools never read them; they can only be switched off before SQLite starts.
void configure_sqlite_once() {
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
}

}  // namespace

void Connection::Closer::operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }

Connection::Connection(const std::string& path, OpenMode mode, int busy_timeout_ms)
    : path_(path) {
    configure_sqlite_once();
    // A name beginning with "file:" would be read as a URI; a "./" in front
    // keeps it a plain file name.
    std::string name = path.rfind("file:", 0) == 0 ? "./" + path : path;
    int flags = (mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                SQLITE_OPEN_NOMUTEX;
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
    db_.reset(raw);
    if (rc != SQLITE_OK) {
        if (!raw) throw EngineError(path_ + ": out of memory opening the database", SQLITE_NOMEM);
        fail(rc);
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, busy_timeout_ms);
}

void Connection::exec(const char* sql) {
    check(sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr));
}

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_.get()) == 0; }

void fail_with(sqlite3* db, const std::string& path, int rc) {
    const char* msg = db ? sqlite3_errmsg(db) : nullptr;
    std::string text = path + ": ";
    text += (msg && sqlite3_errcode(db) == rc) ? msg : sqlite3_errstr(rc);
    throw EngineError(text, rc);
}

void Connection::fail(int rc) const { fail_with(db_.get(), path_, rc); }

void Connection::check(int rc) const {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) fail(rc);
}

}  // namespace qso::sqlite
