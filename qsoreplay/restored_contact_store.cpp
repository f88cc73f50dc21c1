#include "qsoreplay/restored_contact_store.h"

#include "adif/record_conversion.h"
#include "common/contact_fields.h"

namespace qso {

RestoredContactStore::RestoredContactStore(ContactAppender& table, std::string operator_callsign)
    : table_(table), operator_callsign_(std::move(operator_callsign)) {}

void RestoredContactStore::prepare(CapturedValues& values) {
    convert_record_to_row(values, operator_callsign_, converted_);
}

void RestoredContactStore::store_prepared(CapturedValues& values) {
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
