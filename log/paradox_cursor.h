// Reads a Paradox Contacts table row by row in Date, Time, Callsign order
// (bytes compared, ties in the order of the data blocks), columns found by
// name. The order is built from the three sort columns and each row's place
// in the file only, so memory grows with the keys, not with the rows; the
// table's own index (.PX) is never used, since it follows the table's
// collation rather than bytes. The rows are then read a window of the order
// at a time: the window's records are fetched in file order, in long reads,
// and kept until the window has been shown, so that a table stored in
// another order than the backup's costs a few reads per window rather than
// one per row, and memory stays bounded by the window.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/contact_fields.h"
#include "paradox/paradox_table.h"
#include "paradox/paradox_values.h"
#include "log/column_layout.h"
#include "log/table_cursor.h"

namespace qso {

class ParadoxCursor final : public TableCursor {
public:
    // Bytes of records a window holds at most (always at least one record).
    static constexpr std::size_t kWindowBytes = std::size_t{32} << 20;

    // Opens the table file and the memo file beside it (same name, extension
    // .MB in any letter case). Throws EDBEngineError naming the file for a
    // table it cannot read, EDatabaseError when it has none of the log's
    // column names.
    explicit ParadoxCursor(const std::string& table_path);
    // The same over bytes already at hand; `mb` may be null. `window_bytes`
    // bounds the records fetched at a time (see kWindowBytes).
    ParadoxCursor(std::unique_ptr<RandomAccessBytes> db, std::unique_ptr<RandomAccessBytes> mb,
                  std::string name, std::size_t window_bytes = kWindowBytes);

    bool next() override;
    int column_count() const override { return column_count_; }
    // The current row's value as the log's text; empty before the first row
    // and after the last. Throws EListError for a position not below
    // column_count() or whose log column the table lacks (see
    // column_layout.h).
    std::string_view text(int position) const override;
    void close() override;

    std::size_t row_count() const { return order_.size(); }

private:
    struct Entry {
        std::uint64_t offset;  // of the record in the table file
        std::uint32_t key;     // of its sort key in keys_
        std::uint32_t date_length, time_length, call_length;
    };

    void prepare();
    // Fetches the records of the rows from next_ on, as many as the window holds.
    void load_window();
    void field_text(std::size_t field, paradox::TimestampPart part, std::string_view record,
                    std::string& out) const;

    paradox::Table table_;
    ColumnLayout layout_;
    // The table field of each log column, -1 when the table has none.
    std::array<int, kColumnCount> field_of_{};
    int column_count_ = 0;
    std::vector<Entry> order_;
    std::string keys_;
    std::size_t next_ = 0;
    bool on_row_ = false;
    // The records of rows window_first_ to window_end_ - 1, in that order.
    std::size_t window_bytes_ = kWindowBytes;
    std::string window_;
    std::size_t window_first_ = 0;
    std::size_t window_end_ = 0;
    std::string_view record_;  // the current row's record, in window_
    // The window's rows by their place in the file: (offset, row in window).
    std::vector<std::pair<std::uint64_t, std::uint32_t>> fetch_;
    std::vector<std::uint64_t> fetch_offsets_;
    std::array<std::string, kColumnCount> values_;
    mutable std::string extra_;  // a column past the log's 22
    mutable std::string blob_;
};

}  // namespace qso
