// Reading the contact log whatever kind of table file it is: rows in Date,
// Time, Callsign order (ties in the order the rows were stored), each column
// as text.
#pragma once

#include <memory>
#include <string>

#include "common/row_view.h"
#include "log/row_batch.h"

namespace qso {

class TableCursor : public RowView {
public:
    // Moves to the next row in order; false when there is none.
    virtual bool next() = 0;
    // Ends the read; the cursor shows no row afterwards.
    virtual void close() = 0;
    // Copies the row the cursor stands on into `batch` (RowBatch::add()).
    virtual void copy_row(RowBatch& batch) const { batch.add(*this); }
};

// Opens the log at `table_path` read-only, by what its first bytes are: an
// SQLite database, or a Paradox table (with its memo file beside it). Any
// other file is handed to SQLite, which reports it as it always has.
std::unique_ptr<TableCursor> open_table_cursor(const std::string& table_path);

}  // namespace qso
