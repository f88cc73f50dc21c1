#include "qsoreplay/restored_contact_store.h"

#include "common/contact_fields.h"
#include "adif/import_conversions.h"
#include "adif/restore_rules.h"

namespace qso {

RestoredContactStore::RestoredContactStore(ContactAppender& table, std::string operator_callsign)
    : table_(table), operator_callsign_(std::move(operator_callsign)) {}

void RestoredContactStore::prepare(CapturedValues& values) {
    // The line breaks come first: every rule below sees the value as the log
    // held it.
    for (const Field& f : kFields) {
        if (f.import_rule == ImportRule::AddressCleanup) continue;
        std::string& slot = values[f.column];
        if (restore_line_breaks(slot, converted_).data() == converted_.data()) slot.swap(converted_);
    }
    // An export's application field holds the log's own text: it goes back
    // unconverted, and keeps its contact as a backup of that text would.
    std::string& time = values[Column::Time];
    bool time_ok;
    if (values.is_from_app(Column::Time)) {
        time_ok = is_restorable_log_time(time);
    } else {
        convert_time(time, converted_);
        time.swap(converted_);
        time_ok = !time.empty();
    }
    // Blanks count as a callsign: only a missing one drops the record.
    std::string& callsign = values[Column::Callsign];
    if (!time_ok) callsign.clear();
    if (callsign.empty()) return;
    for (const Field& f : kFields) {
        std::string& slot = values[f.column];
        switch (f.import_rule) {
            case ImportRule::AsCaptured:
                // A submode names the mode more exactly (MODE SSB, SUBMODE USB:
                // USB); the log's own text of an application field stands.
                if (f.column == Column::Mode && !values.submode.empty() && !values.is_from_app(Column::Mode)) {
                    slot.swap(values.submode);
                }
                break;
            case ImportRule::Date:
                if (values.is_from_app(Column::Date)) break;
                convert_date(slot, converted_);
                slot.swap(converted_);
                break;
            case ImportRule::Time:
                break;  // converted above
            case ImportRule::BandLower:
                if (values.is_from_app(Column::Band)) break;
                convert_band(slot, converted_);
                slot.swap(converted_);
                break;
            case ImportRule::AddressCleanup:
                clean_up_address(slot, converted_);
                slot.swap(converted_);
                break;
            case ImportRule::OperatorDefault:
                if (choose_operator(slot, operator_callsign_).data() != slot.data()) slot.assign(operator_callsign_);
                break;
        }
    }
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
