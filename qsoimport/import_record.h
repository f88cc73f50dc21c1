// One record of an import on its way from the reading thread to the log:
// its values, made into the row's texts, where it came from, and why it
// cannot be added when it cannot.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "adif/captured_values.h"
#include "adif/restored_row.h"

namespace qso::importer {

enum class Refusal : std::uint8_t {
    None,       // a row
    NoCallsign,
    NoDate,
    BadDate,    // not a date of the form YYYYMMDD
    NoTime,
    BadTime,    // not a time of the form HHMM or HHMMSS
    CutOff,     // the file ends inside it
};

struct ImportRecord {
    adif::CapturedValues values;
    std::uint32_t file = 0;    // index into the run's files
    std::uint64_t number = 0;  // the record's number in its file, from 1
    Refusal refusal = Refusal::None;
    std::string detail;        // the value refused, or the fields of a cut-off record

    void swap(ImportRecord& other) noexcept {
        values.swap(other.values);
        std::swap(file, other.file);
        std::swap(number, other.number);
        std::swap(refusal, other.refusal);
        detail.swap(other.detail);
    }
};

// The texts a record gets when the files it came from held other values for
// its columns: the _INTL fields (UTF-8 text that the plain field may hold
// only in ASCII) and the station's callsign, which stands in for a missing
// operator.
struct ExtraValues {
    std::string name, qth, comment, address, qslmsg;  // the _INTL forms, empty when absent
    bool has_name = false, has_qth = false, has_comment = false, has_address = false, has_qslmsg = false;
    std::string station_callsign;

    void clear() noexcept {
        name.clear(), qth.clear(), comment.clear(), address.clear(), qslmsg.clear();
        has_name = has_qth = has_comment = has_address = has_qslmsg = false;
        station_callsign.clear();
    }
};

// Whether `name` (any letter case) is a field the import puts into a column
// through ExtraValues; sets its text when so.
bool take_extra_field(std::string_view name, std::string_view value, ExtraValues& extra);

// Makes `record.values` (as the reader left them, `extra` beside them) into
// the row's texts: the _INTL forms replace the plain ones, text that is not
// UTF-8 is read as Windows-1252, and the restore's conversions follow, with
// the operator taken from OPERATOR, else STATION_CALLSIGN, else
// `default_operator`. Sets `record.refusal` for a record that gives no row.
void prepare_record(ImportRecord& record, const ExtraValues& extra, std::string_view default_operator,
                    adif::RestoredRow& row, std::string& scratch);

}  // namespace qso::importer
