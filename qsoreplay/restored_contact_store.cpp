#include "qsoreplay/restored_contact_store.h"

#include "common/contact_fields.h"

namespace qso {

RestoredContactStore::RestoredContactStore(ContactAppender& table, std::string operator_callsign)
    : table_(table), row_(std::move(operator_callsign)) {}

void RestoredContactStore::prepare(adif::CapturedValues& values) {
    // Blanks count as a callsign: only a missing one, or a time that gives
    // none, drops the record.
    if (!row_.convert(values).keeps()) values[Column::Callsign].clear();
}

void RestoredContactStore::store_prepared(adif::CapturedValues& values) {
    ++records_;
    if (values[Column::Callsign].empty()) {
        ++dropped_;
        return;
    }
    std::array<std::string_view, kColumnCount> row;
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = values.slots[i];
    table_.append(row);
    ++rows_added_;
}

}  // namespace qso
