// Appends rows to the Contacts table, committing them in batches.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/contact_fields.h"
#include "sqlite/sqlite_connection.h"
#include "sqlite/sqlite_statement.h"
#include "sqlite/sqlite_transaction.h"

namespace qso {

class ContactAppender {
public:
    // Rows per write transaction: a commit per row would cost a sync each.
    static constexpr std::uint64_t kRowsPerCommit = 200000;

    // Opens the existing table file for writing (never creating it) and looks
    // its columns up by name. Throws EDBEngineError naming the file when it is
    // not a database, has no Contacts table, or stays locked.
    explicit ContactAppender(const std::string& table_path);

    // Runs SQLite's quick check over the whole file. Throws EDBEngineError
    // "PATH: database disk image is malformed" when it finds damage: rows
    // added to a damaged file could make it worse, or be lost with it.
    void check_sound();

    // Stores one row, values indexed by column position. Throws
    // EDatabaseError "Field 'NAME' not found" when the table lacks a column,
    // EDBEngineError when the engine refuses the row; nothing of that row is
    // stored then.
    void append(const std::array<std::string_view, kColumnCount>& values);

    // Makes every row appended so far permanent.
    void commit();

    // Rows made permanent by the commits so far.
    std::uint64_t rows_committed() const { return rows_committed_; }

private:
    sqlite::Connection db_;
    std::optional<std::string> missing_column_;
    std::optional<sqlite::Statement> insert_;
    std::optional<sqlite::Transaction> batch_;
    std::uint64_t rows_ = 0;
    std::uint64_t rows_in_batch_ = 0;
    std::uint64_t rows_committed_ = 0;
};

}  // namespace qso
