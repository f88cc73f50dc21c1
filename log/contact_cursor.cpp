#include "log/contact_cursor.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "common/contact_fields.h"
#include "common/errors.h"
#include "log/committed_log.h"
#include "log/column_layout.h"
#include "platform/file_status.h"

namespace qso {

namespace {

// Opening a named pipe or a device would wait for a writer, or read what is
// no log: only a regular file (or a link to one) is opened.
sqlite::Connection open_regular_log(const std::string& path) {
    if (platform::exists_but_not_regular(path)) {
        throw EDBEngineError(path + ": not a regular file");
    }
    return open_committed_log(path);
}

// The table's column names, as the select shows them.
ColumnLayout layout_of(const sqlite::Statement& select) {
    std::vector<std::string_view> names;
    for (int i = 0; i < select.column_count(); ++i) names.push_back(select.column_name(i));
    return find_log_columns(names);
}

// Where each column the cursor shows stands in the table (-1: nowhere).
// - All 22 names: they come first, at the field table's positions, then the
//   table's other columns in their order (the record writer reads only the
//   first 22).
// - Exactly the 17 names of the short layout, none of the other five: those
//   17 alone.
// - Some of the names: each found by name; a position whose column is
//   missing fails when read, naming the missing columns.
// - None of the names: every column by position, and the record writer's
//   layout rules judge the table.
std::vector<int> column_map(const ColumnLayout& layout, int columns) {
    std::vector<int> map;
    switch (layout.match) {
    case ColumnLayout::Match::Full:
        map.assign(layout.at.begin(), layout.at.end());
        map.insert(map.end(), layout.others.begin(), layout.others.end());
        break;
    case ColumnLayout::Match::Short:
        map.assign(layout.at.begin(), layout.at.begin() + kShortLayoutColumns);
        break;
    case ColumnLayout::Match::Partial:
        map.assign(layout.at.begin(), layout.at.end());
        map.resize(static_cast<std::size_t>(std::min(columns, kColumnCount)));
        break;
    case ColumnLayout::Match::None:
        for (int i = 0; i < columns; ++i) map.push_back(i);
        break;
    }
    return map;
}

bool is_rowid_name(std::string_view name) {
    for (const std::string_view alias : {"rowid", "oid", "_rowid_"}) {
        if (name.size() == alias.size() &&
            std::equal(name.begin(), name.end(), alias.begin(), [](char a, char b) {
                return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
            })) {
            return true;
        }
    }
    return false;
}

}  // namespace

ContactCursor::ContactCursor(const std::string& table_path) : ContactCursor(table_path, Reading{}) {}

ContactCursor::ContactCursor(const std::string& table_path, Reading reading)
    : reading_(reading),
      db_(open_regular_log(table_path)),
      snapshot_(std::in_place, db_, sqlite::Transaction::Kind::Read),
      select_(db_, std::string("SELECT * FROM \"Contacts\"") + kContactsOrder),
      layout_(layout_of(select_)),
      column_at_(column_map(layout_, select_.column_count())),
      // A partial layout shows the table's own count, so that the record
      // writer asks for the positions it lacks.
      column_count_(layout_.match == ColumnLayout::Match::Partial ? select_.column_count()
                                                                    : static_cast<int>(column_at_.size())) {
    const auto copied = static_cast<std::size_t>(std::clamp(column_count_, 0, kColumnCount));
    every_position_mapped_ = copied <= column_at_.size() &&
                             std::all_of(column_at_.begin(), column_at_.begin() + static_cast<std::ptrdiff_t>(copied),
                                         [](int column) { return column >= 0; });
}

void ContactCursor::choose_reading() {
    started_ = true;
    if (reading_.fetch == Fetch::InOrder) return;
    // A column of the table's own named like the rowid hides it; a table
    // without rowids has none to read by.
    for (int i = 0; i < select_.column_count(); ++i) {
        if (is_rowid_name(select_.column_name(i))) return;
    }
    const long long file_bytes = log_file_bytes(db_);
    if (reading_.fetch == Fetch::Auto && file_bytes < reading_.windowed_from_bytes) return;
    // A log larger than the reader maps at first is mapped whole where the
    // address space has room: its pages are then read where they lie in the
    // system's file cache, whether the one select looks its rows up or the
    // windows' scans pass over them, instead of being copied in through the
    // page cache each time. Mapped pages are file cache, not the program's
    // memory.
    if constexpr (sizeof(void*) >= 8) db_.exec("PRAGMA mmap_size = 2147483648");
    try {
        windows_.emplace(db_, reading_.window_rows, reading_.window_bytes, file_bytes);
    } catch (const EDBEngineError&) {
        return;
    }
    // Rows that mostly follow each other in the file are read as they
    // stand, by the one select.
    if (reading_.fetch == Fetch::Auto && !windows_->stored_out_of_order(kProbeRows)) windows_.reset();
}

bool ContactCursor::next() {
    if (!started_) choose_reading();
    on_row_ = windows_ ? windows_->next() : select_.step();
    return on_row_;
}

std::string_view ContactCursor::text(int position) const {
    if (position < 0 || position >= column_count_ || static_cast<std::size_t>(position) >= column_at_.size() ||
        column_at_[static_cast<std::size_t>(position)] < 0) {
        throw missing_position_error(position, layout_);
    }
    if (!on_row_) return {};
    const int column = column_at_[static_cast<std::size_t>(position)];
    return windows_ ? windows_->value(column) : select_.column_text(column);
}

void ContactCursor::copy_row(RowBatch& batch) const {
    // The one select's rows are copied straight from the engine; the rest
    // go through text(), which reports a position without its column.
    if (windows_ || !on_row_ || !every_position_mapped_) return batch.add(*this);
    batch.add_texts(column_count_, [this](std::size_t p) { return select_.column_text(column_at_[p]); });
}

void ContactCursor::close() {
    on_row_ = false;
    // A failure here can only repeat the last step's, which next() threw.
    // The windows' thread is stopped before this thread uses the
    // connection again.
    windows_.reset();
    select_.reset_after_failure();
    if (snapshot_) {
        snapshot_->commit();
        snapshot_.reset();
    }
}

}  // namespace qso
