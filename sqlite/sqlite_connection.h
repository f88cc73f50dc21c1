// An open SQLite database file. The one place where SQLite's result codes
// become exceptions.
#pragma once

#include <memory>
#include <string>
#include <string_view>

struct sqlite3;

namespace qso::sqlite {

enum class OpenMode { ReadOnly, ReadWrite };

class Connection {
public:
    // Opens an existing database file; never creates one. Throws
    // EDBEngineError naming `path` when it cannot be opened.
    Connection(const std::string& path, OpenMode mode, int busy_timeout_ms);

    Connection(Connection&&) noexcept = default;
    Connection& operator=(Connection&&) noexcept = default;

    void exec(const char* sql);
    // Whether a transaction is open: false once the engine has rolled one
    // back on its own (after a full disk or an I/O error).
    bool in_transaction() const;
    const std::string& path() const { return path_; }
    sqlite3* handle() const { return db_.get(); }

    // Throws EngineError (an EDBEngineError) with SQLite's message for `rc`,
    // the file path and the code itself.
    [[noreturn]] void fail(int rc) const;
    void check(int rc) const;

private:
    struct Closer {
        void operator()(sqlite3* db) const noexcept;
    };
    std::unique_ptr<sqlite3, Closer> db_;
    std::string path_;
};

// Throws EngineError for result code `rc` of `db`: the file's path, the
// engine's message for it, and the code. The one place that builds the
// engine's failures.
[[noreturn]] void fail_with(sqlite3* db, const std::string& path, int rc);

}  // namespace qso::sqlite
