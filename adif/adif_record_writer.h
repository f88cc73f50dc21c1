// Turns one contact row into the text of one backup record.
#pragma once

#include <string>
#include <string_view>

#include "common/row_view.h"

namespace qso {

// Empties `record` and builds the row's record in it: the fields in record
// order, each "<tag:N>value", then "<eor>" and one LF. A row of the short
// layout (17 columns) gives the first 17 fields only. Throws whatever reading
// a column throws (EListError for a layout of 18 to 21 columns).
void build_adif_record(const RowView& row, std::string& record);

// Appends `record` to `out` with every LF stored as CR LF, as the backup
// file holds it.
void append_with_crlf(std::string& out, std::string_view record);

}  // namespace qso
