// Reads the Contacts table row by row in Date, Time, Callsign order (ties in
// the order the rows were stored), as one consistent snapshot. A table that
// has the field table's column names (all 22, or exactly the 17 of the short
// layout) shows those columns at the field table's positions, whatever order
// they stand in; a table with only some of them fails at the first position
// it lacks, naming the missing columns (see column_layout.h); a table with
// none of them shows its columns as they stand.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sqlite/sqlite_connection.h"
#include "sqlite/sqlite_statement.h"
#include "sqlite/sqlite_transaction.h"
#include "log/column_layout.h"
#include "log/table_cursor.h"

namespace qso {

class ContactCursor final : public TableCursor {
public:
    // Opens the table file read-only (never creating it) and starts a read
    // transaction. Throws EDBEngineError naming the file when the file is not
    // a regular file (a named pipe would hang the open) or not a database, has
    // no Contacts table, or stays locked.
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
    ColumnLayout layout_;
    std::vector<int> column_at_;  // the select's column shown at each position, -1: none
    int column_count_ = 0;
    bool on_row_ = false;
};

}  // namespace qso
