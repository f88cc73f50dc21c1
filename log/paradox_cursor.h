// Reads a Paradox Contacts table row by row in Date, Time, Callsign order
// (bytes compared, ties in the order of the data blocks), columns found by
// name. The order is built from the three sort columns and each row's place
// in the file only, so memory grows with the keys, not with the rows; the
// table's own index (.PX) is never used, since it follows the table's
// collation rather than bytes. The rows are then read a window of the order
// at a time: the window's records are fetched in file order, in long reads,
// and kept until the window has been shown, so that a table stored in
// another order than the backup's costs a few reads per window rather than
// one per row, and memory stays bounded by the window. Rows stored in about
// the backup's order take a window of one read's worth of records: a larger
// one would save no reads, only take memory. The memo values a window's rows
// need are read the same way: a stretch of rows at a time, their places in
// the memo file sorted and read in long runs, so that a memo file larger
// than any cache costs a few reads per stretch rather than one per value.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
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
    // Bytes of the memo file read ahead at a time (at least one row's worth).
    static constexpr std::size_t kMemoAheadBytes = std::size_t{32} << 20;

    // Opens the table file and the memo file beside it (same name, extension
    // .MB in any letter case). Throws EDBEngineError naming the file for a
    // table it cannot read, EDatabaseError when it has none of the log's
    // column names.
    explicit ParadoxCursor(const std::string& table_path);
    // The same over bytes already at hand; `mb` may be null. `window_bytes`
    // bounds the records fetched at a time (see kWindowBytes), `memo_bytes`
    // the memo bytes read ahead at a time (see kMemoAheadBytes).
    ParadoxCursor(std::unique_ptr<RandomAccessBytes> db, std::unique_ptr<RandomAccessBytes> mb,
                  std::string name, std::size_t window_bytes = kWindowBytes,
                  std::size_t memo_bytes = kMemoAheadBytes);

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
        std::uint32_t key;     // where its sort key starts in keys_
        std::uint32_t length;  // of the sort key
    };

    void prepare();
    // Fetches the records of the rows from next_ on, as many as the window holds.
    void load_window();
    // Reads ahead the memos of the window's rows from next_ on, as many rows
    // as memo_bytes_ allows.
    void read_memos_ahead();
    // Makes rows next_ to `end` - 1 the window's; fills fetch_ with their
    // places in the window by file offset, and returns how many stretches of
    // kRunBytes of the file they lie in.
    std::size_t choose_window(std::size_t end);
    // The value of field `index` of `record`: the record's own bytes when
    // they need no converting, else the text made in `storage`.
    std::string_view value(std::size_t index, paradox::TimestampPart part, std::string_view record,
                           std::string& storage) const;
    void field_text(std::size_t field, paradox::TimestampPart part, std::string_view record,
                    std::string& out) const;

    paradox::Table table_;
    ColumnLayout layout_;
    // The table field of each log column, -1 when the table has none.
    std::array<int, kColumnCount> field_of_{};
    int column_count_ = 0;
    // Per table field: its value is the record's bytes up to the first 0 byte.
    std::vector<bool> as_stored_;
    std::vector<Entry> order_;
    // The sort keys end to end, each the Date, Time and Callsign text, each
    // part followed by a 0 byte (bytes 0 and 1 inside a part are written as
    // 1 1 and 1 2), so that comparing two keys' bytes compares the parts
    // one after the other.
    std::string keys_;
    std::size_t next_ = 0;
    bool on_row_ = false;
    // The records of rows window_first_ to window_end_ - 1, in that order.
    std::size_t window_bytes_ = kWindowBytes;
    std::unique_ptr<char[]> window_;  // left uninitialised: every byte used is fetched first
    std::size_t window_capacity_ = 0;
    std::size_t window_first_ = 0;
    std::size_t window_end_ = 0;
    std::string_view record_;  // the current row's record, in window_
    // The memo fields the log's columns show, and the end of the rows whose
    // memos are read ahead.
    std::vector<std::size_t> memo_fields_;
    std::size_t memo_bytes_ = kMemoAheadBytes;
    std::size_t memo_end_ = 0;
    // The window's rows (their place in it) by their offset in the file, and those offsets.
    std::vector<std::uint32_t> fetch_;
    std::vector<std::uint64_t> fetch_offsets_;
    // The current row's values, in its record or in storage_.
    std::array<std::string_view, kColumnCount> values_;
    std::array<std::string, kColumnCount> storage_;
    mutable std::string extra_;  // a column past the log's 22
};

}  // namespace qso
