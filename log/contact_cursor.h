// Reads the Contacts table row by row in Date, Time, Callsign order (ties in
// the order the rows were stored), as one consistent snapshot. A table that
// has the field table's column names (all 22, or exactly the 17 of the short
// layout) shows those columns at the field table's positions, whatever order
// they stand in; a table with only some of them fails at the first position
// it lacks, naming the missing columns (see column_layout.h); a table with
// none of them shows its columns as they stand.
//
// A log whose rows are stored near that order (entered as contacts were made)
// is read by one select in that order; a log stored in another order is read
// a window at a time (see windowed_rows.h). Both give the same rows in the
// same order, ties included.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "sqlite/sqlite_connection.h"
#include "sqlite/sqlite_statement.h"
#include "sqlite/sqlite_transaction.h"
#include "log/column_layout.h"
#include "log/store_settings.h"
#include "log/table_cursor.h"
#include "log/windowed_rows.h"

namespace qso {

class ContactCursor final : public TableCursor {
public:
    // Opens the table file read-only (never creating it) and starts a read
    // transaction. Throws EDBEngineError naming the file when the file is not
    // a regular file (a named pipe would hang the open) or not a database, has
    // no Contacts table, or stays locked.
    explicit ContactCursor(const std::string& table_path);

    // How the rows are read: Auto tells from the first rows of the order
    // whether they are stored near it.
    enum class Fetch { Auto, InOrder, Windowed };
    // The most rows of a window, and the bytes of text and bookkeeping the
    // two windows held at once aim at (larger rows make fewer rows a
    // window).
    static constexpr std::size_t kWindowRows = std::size_t{1} << 22;
    static constexpr std::size_t kWindowBytes = std::size_t{64} << 20;
    // Rows of the order looked at to choose.
    static constexpr std::size_t kProbeRows = 4096;
    struct Reading {
        Fetch fetch = Fetch::Auto;
        std::size_t window_rows = kWindowRows;
        std::size_t window_bytes = kWindowBytes;
        // Auto reads a smaller file in order: the reader maps it whole,
        // and looking a row up is a read of memory.
        long long windowed_from_bytes = kReaderMappedBytes;
    };
    ContactCursor(const std::string& table_path, Reading reading);

    // Moves to the next row in order; false when there is none.
    bool next() override;

    int column_count() const override { return column_count_; }
    // The current row's value; empty text before the first row and after the
    // last. Throws EListError for a position not below column_count().
    std::string_view text(int position) const override;
    void copy_row(RowBatch& batch) const override;

    // Ends the read transaction.
    void close() override;

    // Whether the rows come a window at a time; known after the first next().
    bool windowed() const { return windows_.has_value(); }

private:
    void choose_reading();

    Reading reading_;
    sqlite::Connection db_;
    std::optional<sqlite::Transaction> snapshot_;
    sqlite::Statement select_;
    ColumnLayout layout_;
    std::vector<int> column_at_;  // the select's column shown at each position, -1: none
    int column_count_ = 0;
    bool on_row_ = false;
    bool started_ = false;
    bool every_position_mapped_ = false;  // each position a row copy takes has its column
    std::optional<WindowedRows> windows_;  // after db_, which it uses
};

}  // namespace qso
