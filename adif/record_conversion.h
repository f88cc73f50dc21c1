// A record's captured values turned into the texts of a new row, as a restore
// stores them: line breaks the backup widened are narrowed again, the date,
// time and band take the log's forms (an export's APP_QSOTOOLS_ fields keep
// the log's own text), a submode stands for its mode, the Address is cleaned
// up, and a blank operator is replaced.
#pragma once

#include <string>
#include <string_view>

#include "adif/captured_values.h"

namespace qso {

// Converts `values` in place into the row's texts, in column order. A record
// without a callsign, or whose time is not usable (a time_on of neither 4 nor
// 6 characters; an application field's time that a backup would not keep),
// leaves with an empty callsign: it gives no row. `scratch` is working
// storage, reused from record to record.
void convert_record_to_row(CapturedValues& values, std::string_view operator_callsign, std::string& scratch);

}  // namespace qso
