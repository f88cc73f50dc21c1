// How a restore turns the values the reader captured for one record into the
// texts of the log's columns, and whether it keeps the record at all. The
// restore stores what this makes; qsokeep --verify makes the same of the log's
// rows and of their records read back, and compares the two.
#pragma once

#include <string>
#include <string_view>

#include "adif/captured_values.h"
#include "adif/restore_rules.h"

namespace qso::adif {

class RestoredRow {
public:
    // `operator_callsign` fills the Operator column of records that name none.
    explicit RestoredRow(std::string operator_callsign = {}) : operator_callsign_(std::move(operator_callsign)) {}

    // Turns `values` into the row's texts, in place: line breaks restored,
    // then the date, time, band, address and operator conversions. Says
    // whether a restore keeps the record (restore_verdict()); every value is
    // converted either way.
    RestoreVerdict convert(CapturedValues& values) { return convert(values, operator_callsign_); }
    // The same with another callsign for a blank Operator, for callers whose
    // default differs from record to record (an import's station callsign).
    RestoreVerdict convert(CapturedValues& values, std::string_view operator_callsign);

private:
    std::string operator_callsign_;
    // Reused for every record: a converted text is made here and then
    // swapped with the slot it replaces.
    std::string converted_;
};

}  // namespace qso::adif
