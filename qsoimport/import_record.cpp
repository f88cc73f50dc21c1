/*
 * Turns a record as the reader captured it into the texts of a log row and decides whether it
 * gives one. While a record is read, take_extra_field collects its _INTL forms and station
 * callsign. prepare_record then lets each non-blank _INTL text replace the plain value and
 * converts every slot that is not UTF-8 from Windows-1252. It then checks callsign, time and date
 * in that order, keeping the first refusal. Only a record that passes goes through the restore's
 * row conversion, whose verdict can still refuse it as a bad time.
 */
#include "qsoimport/import_record.h"

#include "adif/restored_row.h"
#include "adif/restore_rules.h"
#include "adif/utf8.h"
#include "adif/windows1252.h"
#include "common/text.h"

namespace qso::importer {

namespace {

// An empty text counts as all digits; both callers rule out blank texts and check the length
// before relying on this.
bool all_digits(std::string_view s) {
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Text that is not UTF-8 came from a single-byte logger: read as Windows-1252.
void make_utf8(std::string& text, std::string& scratch) {
    // Pure ASCII and valid UTF-8 are left alone. The converted text is built in scratch and
    // swapped in, so the old text's storage becomes the next call's scratch.
    if (!adif::has_non_ascii(text) || adif::is_valid_utf8(text)) return;
    scratch.clear();
    adif::append_windows1252_as_utf8(text, scratch);
    text.swap(scratch);
}

// A blank _INTL text keeps the plain value. Otherwise the value is replaced and the column's
// from_app bit is cleared, so it no longer counts as the log's own text: for a column of index 3
// the mask clears bit value 8.
void prefer(bool present, const std::string& intl, adif::CapturedValues& values, Column column) {
    if (!present || trim(intl).empty()) return;
    values[column] = intl;
    values.from_app &= ~(1U << static_cast<unsigned>(column));
}

// A date the log wrote itself is taken as it stands; any other must be exactly eight digits, so a
// YYYY-MM-DD text (ten characters, with hyphens) is BadDate.
Refusal check_date(const adif::CapturedValues& values, std::string_view date) {
    if (trim(date).empty()) return Refusal::NoDate;
    if (values.is_from_app(Column::Date)) return Refusal::None;  // the log's own text
    return date.size() == 8 && all_digits(date) ? Refusal::None : Refusal::BadDate;
}

// The log's own time text gets the restore's looser test; a foreign one needs an accepted length
// and only digits, so "14:3" fails on its colon whatever its length.
Refusal check_time(const adif::CapturedValues& values, std::string_view time) {
    if (trim(time).empty()) return Refusal::NoTime;
    if (values.is_from_app(Column::Time)) return adif::is_restorable_log_time(time) ? Refusal::None : Refusal::BadTime;
    return adif::is_restorable_time_length(time.size()) && all_digits(time) ? Refusal::None : Refusal::BadTime;
}

}  // namespace

bool take_extra_field(std::string_view name, std::string_view value, ExtraValues& extra) {
    auto is = [name](std::string_view known) { return equals_ignore_ascii_case(name, known); };
    auto set = [value](std::string& text, bool& has) {
        text.assign(value);
        has = true;
        return true;
    };
    // The known names are 8 (QTH_INTL) to 16 (STATION_CALLSIGN) characters long, so any other
    // length skips every comparison. A false result leaves the field to the caller's tally of
    // fields without a column.
    if (name.size() < 8 || name.size() > 16) return false;
    if (is("NAME_INTL")) return set(extra.name, extra.has_name);
    if (is("QTH_INTL")) return set(extra.qth, extra.has_qth);
    // Both names fill the one comment text; whichever comes later in the record wins.
    if (is("COMMENT_INTL") || is("NOTES_INTL")) return set(extra.comment, extra.has_comment);
    if (is("ADDRESS_INTL")) return set(extra.address, extra.has_address);
    if (is("QSLMSG_INTL")) return set(extra.qslmsg, extra.has_qslmsg);
    // No presence flag: prepare_record treats a blank station callsign as absent.
    if (is("STATION_CALLSIGN")) {
        extra.station_callsign.assign(value);
        return true;
    }
    return false;
}

void prepare_record(ImportRecord& record, const ExtraValues& extra, std::string_view default_operator,
                    adif::RestoredRow& row, std::string& scratch) {
    adif::CapturedValues& values = record.values;
    prefer(extra.has_name, extra.name, values, Column::Name);
    prefer(extra.has_qth, extra.qth, values, Column::City);
    prefer(extra.has_comment, extra.comment, values, Column::Remarks);
    prefer(extra.has_address, extra.address, values, Column::Address);
    prefer(extra.has_qslmsg, extra.qslmsg, values, Column::QSLMessage);
    // Runs after the _INTL replacements, so those texts are converted too.
    for (std::string& slot : values.slots) make_utf8(slot, scratch);
    make_utf8(values.submode, scratch);

    // The record's storage can be reused from an earlier batch, so an old refusal and detail must
    // not survive.
    record.refusal = Refusal::None;
    record.detail.clear();
    // Only the first failing check counts; detail keeps the refused text for the report, and only
    // for BadTime and BadDate.
    if (values[Column::Callsign].empty()) {
        record.refusal = Refusal::NoCallsign;
    } else if (const Refusal t = check_time(values, values[Column::Time]); t != Refusal::None) {
        // The time before the date: a record the restore leaves out says so.
        record.refusal = t;
        if (t == Refusal::BadTime) record.detail = values[Column::Time];
    } else if (const Refusal r = check_date(values, values[Column::Date]); r != Refusal::None) {
        record.refusal = r;
        if (r == Refusal::BadDate) record.detail = values[Column::Date];
    }
    if (record.refusal != Refusal::None) return;

    std::string_view fallback = default_operator;
    // A copy, since extra is const and the text may need converting; fallback views it, and it
    // lives until after convert() below.
    std::string station;
    if (!trim(extra.station_callsign).empty()) {
        station = extra.station_callsign;
        make_utf8(station, scratch);
        fallback = station;
    }
    // The restore's own conversions and its verdict, so that an import keeps
    // what a restore of the same file keeps.
    if (!row.convert(values, fallback).keeps()) record.refusal = Refusal::BadTime;
}

}  // namespace qso::importer
