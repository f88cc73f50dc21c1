#include "store/contact_cursor.h"

#include <string>

#include "common/errors.h"
#include "store/store_settings.h"

namespace qso {

ContactCursor::ContactCursor(const std::string& table_path)
    : db_(open_log(table_path, sqlite::OpenMode::ReadOnly)),
      snapshot_(std::in_place, db_, sqlite::Transaction::Kind::Read),
      select_(db_, "SELECT * FROM \"Contacts\" ORDER BY \"Date\", \"Time\", \"Callsign\", rowid"),
      column_count_(select_.column_count()) {}

bool ContactCursor::next() {
    on_row_ = select_.step();
    return on_row_;
}

std::string_view ContactCursor::text(int position) const {
    if (position < 0 || position >= column_count_) {
        throw EListError("List index out of bounds (" + std::to_string(position) + ")");
    }
    return on_row_ ? select_.column_text(position) : std::string_view();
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
