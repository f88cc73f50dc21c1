// Reads the Contacts table row by row in Date, Time, Callsign order (ties in
// the order the rows were stored), as one consistent snapshot.
#pragma once

#include <optional>
#include <string>

#include "store/sqlite_connection.h"
#include "store/sqlite_statement.h"
#include "store/sqlite_transaction.h"
#include "store/table_cursor.h"

namespace qso {

class ContactCursor final : public TableCursor {
public:
    // Opens the table file read-only (never creating it) and starts a read
    // transaction. Throws EDBEngineError naming the file when the file is not
    // a database, has no Contacts table, or stays locked.
    explicit ContactCursor(const std::string& table_path);

    // Moves to the next row in order; false when there is none.
    bool next() override;

    int column_count() const override { return column_count_; }
    // The current row's value; empty text before the first row and after the
    // last. Throws EListError for a position not below column_count().
    std::string_view text(int position) const override;

    // Ends the read transaction.
    void close() override;

private:
    sqlite::Connection db_;
    std::optional<sqlite::Transaction> snapshot_;
    sqlite::Statement select_;
    int column_count_ = 0;
    bool on_row_ = false;
};

}  // namespace qso
