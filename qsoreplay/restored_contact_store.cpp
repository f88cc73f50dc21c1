#include "qsoreplay/restored_contact_store.h"

#include "common/contact_fields.h"
#include "adif/import_conversions.h"
#include "adif/restore_rules.h"

namespace qso {

RestoredContactStore::RestoredContactStore(ContactAppender& table, std::string operator_callsign)
    : table_(table), operator_callsign_(std::move(operator_callsign)) {}

void RestoredContactStore::StoreAdifRecord(const CapturedValues& values) {
    ++records_;
    std::array<std::string_view, kColumnCount> captured_values;
    for (const Field& f : kFields) {
        const auto i = static_cast<std::size_t>(position(f.column));
        captured_values[i] = f.import_rule == ImportRule::AddressCleanup
                                 ? std::string_view(values[f.column])
                                 : restore_line_breaks(values[f.column], line_breaks_[i]);
    }
    // An export's application field holds the log's own text: it goes back
    // unconverted, and keeps its contact as a backup of that text would.
    const std::string_view captured_time = captured_values[position(Column::Time)];
    const bool log_time = values.is_from_app(Column::Time);
    if (log_time) time_.assign(captured_time);
    else convert_time(captured_time, time_);
    const bool time_ok = log_time ? is_restorable_log_time(captured_time) : !time_.empty();
    // Blanks count as a callsign: only a missing one drops the record.
    if (captured_values[position(Column::Callsign)].empty() || !time_ok) {
        ++dropped_;
        return;
    }
    std::array<std::string_view, kColumnCount> row;
    for (const Field& f : kFields) {
        const std::string_view captured = captured_values[static_cast<std::size_t>(position(f.column))];
        std::string_view& cell = row[static_cast<std::size_t>(position(f.column))];
        switch (f.import_rule) {
            case ImportRule::AsCaptured:
                // A submode names the mode more exactly (MODE SSB, SUBMODE USB:
                // USB); the log's own text of an application field stands.
                cell = f.column == Column::Mode && !values.submode.empty() && !values.is_from_app(Column::Mode)
                           ? std::string_view(values.submode)
                           : captured;
                break;
            case ImportRule::Date:
                if (values.is_from_app(Column::Date)) {
                    cell = captured;
                    break;
                }
                convert_date(captured, date_);
                cell = date_;
                break;
            case ImportRule::Time:
                cell = time_;
                break;
            case ImportRule::BandLower:
                if (values.is_from_app(Column::Band)) {
                    cell = captured;
                    break;
                }
                convert_band(captured, band_);
                cell = band_;
                break;
            case ImportRule::AddressCleanup:
                clean_up_address(captured, address_);
                cell = address_;
                break;
            case ImportRule::OperatorDefault:
                cell = choose_operator(captured, operator_callsign_);
                break;
        }
    }
    table_.append(row);
    ++rows_added_;
}

}  // namespace qso
