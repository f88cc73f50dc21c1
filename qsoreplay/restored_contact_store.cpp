#include "qsoreplay/restored_contact_store.h"

#include "common/contact_fields.h"
#include "adif/import_conversions.h"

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
    convert_time(captured_values[position(Column::Time)], time_);
    // Blanks count as a callsign: only a missing one drops the record.
    if (captured_values[position(Column::Callsign)].empty() || time_.empty()) {
        ++dropped_;
        return;
    }
    std::array<std::string_view, kColumnCount> row;
    for (const Field& f : kFields) {
        const std::string_view captured = captured_values[static_cast<std::size_t>(position(f.column))];
        std::string_view& cell = row[static_cast<std::size_t>(position(f.column))];
        switch (f.import_rule) {
            case ImportRule::AsCaptured:
                cell = captured;
                break;
            case ImportRule::Date:
                convert_date(captured, date_);
                cell = date_;
                break;
            case ImportRule::Time:
                cell = time_;
                break;
            case ImportRule::BandLower:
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
