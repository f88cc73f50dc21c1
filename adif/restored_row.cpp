#include "adif/restored_row.h"

#include <cstring>

#include "adif/import_conversions.h"
#include "adif/field_table.h"
#include "common/contact_fields.h"

namespace qso::adif {

namespace {

// Whether `value` holds an LF: short values are looked through here, which
// costs less than a call for the few bytes most of them hold.
bool has_lf(const std::string& value) {
    if (value.size() > 16) return std::memchr(value.data(), '\n', value.size()) != nullptr;
    for (const char c : value) {
        if (c == '\n') return true;
    }
    return false;
}

bool has_line_break(const std::string& value) {
    return std::memchr(value.data(), '\r', value.size()) != nullptr ||
           std::memchr(value.data(), '\n', value.size()) != nullptr;
}

}  // namespace

RestoreVerdict RestoredRow::convert(CapturedValues& values, std::string_view operator_callsign) {
    // The line breaks come first: every rule below sees the value as the log
    // held it.
    for (const Field& f : kFields) {
        if (f.import_rule == ImportRule::AddressCleanup) continue;
        std::string& slot = values[f.column];
        // A widened line break takes three bytes, the last an LF: most
        // values (reports, QSL marks, empty ones) cannot hold one.
        if (slot.size() < 3 || !has_lf(slot)) continue;
        if (restore_line_breaks(slot, converted_).data() == converted_.data()) slot.swap(converted_);
    }
    // An export's application field holds the log's own text: it goes back
    // unconverted, and keeps its contact as a backup of that text would.
    const RestoreVerdict verdict =
        restore_verdict(values[Column::Callsign], values[Column::Time], values.is_from_app(Column::Time));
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
                if (values.is_from_app(Column::Time)) break;
                convert_time(slot, converted_);
                slot.swap(converted_);
                break;
            case ImportRule::BandLower:
                if (values.is_from_app(Column::Band)) break;
                convert_band(slot, converted_);
                slot.swap(converted_);
                break;
            case ImportRule::AddressCleanup:
                // The clean-up changes only CR and LF bytes: an address
                // without them (nearly every one) stays as it is.
                if (!has_line_break(slot)) break;
                clean_up_address(slot, converted_);
                slot.swap(converted_);
                break;
            case ImportRule::OperatorDefault:
                if (choose_operator(slot, operator_callsign).data() != slot.data()) slot.assign(operator_callsign);
                break;
        }
    }
    return verdict;
}

}  // namespace qso::adif
