// One prepared SQL statement, finalized when the object goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sqlite/sqlite_connection.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qso::sqlite {

class Statement {
public:
    Statement(const Connection& db, std::string_view sql);

    // Runs one step: true when a row is ready, false when done.
    bool step();
    // Makes the statement ready to run again (its bindings stay). Throws
    // the engine's failure if resetting finds one step() has not thrown.
    void reset();
    // The same after step() has thrown: SQLite's reset then repeats that
    // step's failure, which the caller already has in hand. Never throws.
    void reset_after_failure() noexcept;

    int column_count() const;
    std::string_view column_name(int i) const;
    // The column's value as text: NULL as empty text, numbers as SQLite's
    // text for them, bytes unchanged.
    std::string_view column_text(int i) const;
    std::int64_t column_int64(int i) const;

    // Binds `value` to parameter `index` (1-based) without copying it:
    // `value` must stay alive until the next step.
    void bind_text_in_place(int index, std::string_view value);
    void bind_int64(int index, std::int64_t value);

private:
    struct Finalizer {
        void operator()(sqlite3_stmt* s) const noexcept;
    };
    // The engine's own handle, as SQLite's statements keep it, rather than
    // the Connection object, which may move; and the file's name for the
    // messages.
    sqlite3* db_;
    std::string path_;
    std::unique_ptr<sqlite3_stmt, Finalizer> stmt_;
};

}  // namespace qso::sqlite
