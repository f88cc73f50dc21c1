#include "adif/record_conversion.h"

#include "adif/import_conversions.h"
#include "adif/restore_rules.h"
#include "common/contact_fields.h"

namespace qso {

void convert_record_to_row(CapturedValues& values, std::string_view operator_callsign, std::string& converted) {
    // The line breaks come first: every rule below sees the value as the log
    // held it.
    for (const Field& f : kFields) {
        if (f.import_rule == ImportRule::AddressCleanup) continue;
        std::string& slot = values[f.column];
        if (restore_line_breaks(slot, converted).data() == converted.data()) slot.swap(converted);
    }
    // An export's application field holds the log's own text: it goes back
    // unconverted, and keeps its contact as a backup of that text would.
    std::string& time = values[Column::Time];
    bool time_ok;
    if (values.is_from_app(Column::Time)) {
        time_ok = is_restorable_log_time(time);
    } else {
        convert_time(time, converted);
        time.swap(converted);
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
                convert_date(slot, converted);
                slot.swap(converted);
                break;
            case ImportRule::Time:
                break;  // converted above
            case ImportRule::BandLower:
                if (values.is_from_app(Column::Band)) break;
                convert_band(slot, converted);
                slot.swap(converted);
                break;
            case ImportRule::AddressCleanup:
                clean_up_address(slot, converted);
                slot.swap(converted);
                break;
            case ImportRule::OperatorDefault:
                if (choose_operator(slot, operator_callsign).data() != slot.data()) slot.assign(operator_callsign);
                break;
        }
    }
}

}  // namespace qso
