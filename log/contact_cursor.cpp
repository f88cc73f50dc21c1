#include "log/contact_cursor.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "common/contact_fields.h"
#include "common/errors.h"
#include "common/text.h"
#include "log/store_settings.h"
#include "platform/file_status.h"

namespace qso {

namespace {

// Opening a named pipe or a device would wait for a writer, or read what is
// no log: only a regular file (or a link to one) is opened.
sqlite::Connection open_regular_log(const std::string& path) {
    if (platform::exists_but_not_regular(path)) {
        throw EDBEngineError(path + ": not a regular file");
    }
    return open_log(path, sqlite::OpenMode::ReadOnly);
}

// Where each column the cursor shows stands in the table. A table that has
// the field table's column names is read by those names, at the field
// table's positions, whatever order its columns stand in (a column dropped
// and added again moves to the end; a table may have an id column in front).
// Names compare as SQLite compares them, without regard to ASCII letter case.
// - All 22 names: they come first, then the table's other columns in their
//   order (the record writer reads only the first 22).
// - Exactly the 17 names of the short layout, none of the other five: those
//   17 alone; another column behind them would make it another layout.
// - Anything else: every column by position, and the record writer's layout
//   rules judge the table.
std::vector<int> column_map(const sqlite::Statement& select) {
    const int columns = select.column_count();
    std::array<int, kColumnCount> at;
    at.fill(-1);
    std::vector<int> others;
    for (int i = 0; i < columns; ++i) {
        const std::string_view name = select.column_name(i);
        bool known = false;
        for (const Field& f : kFields) {
            if (equals_ignore_ascii_case(name, f.column_name)) {
                at[static_cast<std::size_t>(position(f.column))] = i;
                known = true;
            }
        }
        if (!known) others.push_back(i);
    }
    const auto has = [&](int p) { return at[static_cast<std::size_t>(p)] >= 0; };
    int short_layout = 0;  // names of positions 0 to 16 found
    int rest = 0;          // names of positions 17 to 21 found
    for (int p = 0; p < kColumnCount; ++p) {
        if (has(p)) ++(p < kShortLayoutColumns ? short_layout : rest);
    }
    std::vector<int> map;
    if (short_layout + rest == kColumnCount) {
        map.assign(at.begin(), at.end());
        map.insert(map.end(), others.begin(), others.end());
    } else if (short_layout == kShortLayoutColumns && rest == 0) {
        map.assign(at.begin(), at.begin() + kShortLayoutColumns);
    } else {
        for (int i = 0; i < columns; ++i) map.push_back(i);
    }
    return map;
}

}  // namespace

ContactCursor::ContactCursor(const std::string& table_path)
    : db_(open_regular_log(table_path)),
      snapshot_(std::in_place, db_, sqlite::Transaction::Kind::Read),
      select_(db_, "SELECT * FROM \"Contacts\" ORDER BY \"Date\", \"Time\", \"Callsign\", rowid"),
      column_at_(column_map(select_)),
      column_count_(static_cast<int>(column_at_.size())) {}

bool ContactCursor::next() {
    on_row_ = select_.step();
    return on_row_;
}

std::string_view ContactCursor::text(int position) const {
    if (position < 0 || position >= column_count_) {
        throw EListError("List index out of bounds (" + std::to_string(position) + ")");
    }
    return on_row_ ? select_.column_text(column_at_[static_cast<std::size_t>(position)]) : std::string_view();
}

void ContactCursor::close() {
    on_row_ = false;
    select_.reset();
    if (snapshot_) {
        snapshot_->commit();
        snapshot_.reset();
    }
}

}  // namespace qso
