#include "qsoreplay/restored_contact_store.h"

#include "common/contact_fields.h"
#include "log/uncommitted_rows.h"

namespace qso {

RestoredContactStore::RestoredContactStore(ContactAppender& table, std::string operator_callsign)
    : table_(table), row_(std::move(operator_callsign)) {}

void RestoredContactStore::prepare(adif::CapturedValues& values, std::string& out) {
    // Blanks count as a callsign: only a missing one, or a time that gives
    // none, drops the record.
    if (!row_.convert(values).keeps() || values[Column::Callsign].empty()) return;
    UncommittedRows::pack(values.slots, out);
}

void RestoredContactStore::store_prepared(std::string_view prepared) {
    ++records_;
    // A packed row is never empty: nothing prepared is a dropped record.
    if (prepared.empty()) {
        ++dropped_;
        return;
    }
    table_.append_packed(prepared);
    ++rows_added_;
}

}  // namespace qso
