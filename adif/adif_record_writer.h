// Turns one contact row into the text of one backup record.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "adif/restore_rules.h"
#include "common/contact_fields.h"
#include "common/row_view.h"

namespace qso::adif {

// Empties `record` and builds the row's record in it: the fields in record
// order, each "<tag:N>value", then "<eor>" and one LF. A row of the short
// layout (17 columns) gives the first 17 fields only. Throws whatever reading
// a column throws (EListError for a layout of 18 to 21 columns).
// Returns whether a restore keeps the record (restore_rules.h), judged from
// its callsign and time as they come back from the file.
struct WrittenValues;
RestoreVerdict build_adif_record(const RowView& row, std::string& record, WrittenValues* values = nullptr);
// The same for a row whose texts by position are already at hand in
// `texts` (those past its end are asked of `row`): one call per row, not
// one per value.
RestoreVerdict build_adif_record(const RowView& row, std::span<const std::string_view> texts, std::string& record,
                                 WrittenValues* values = nullptr);

// The values a record holds, by column position, before its LFs are stored
// as CR LF: trimmed, the date's "/" and the time's ":" left out, the mode
// abbreviated. Each is a view of the row's text (valid while the row is)
// that still holds the bytes `left_out` names, or of a fixed text.
struct WrittenValues {
    std::array<std::string_view, kColumnCount> value;
    std::array<char, kColumnCount> left_out{};  // 0: none
    std::size_t fields = 0;  // columns written: 22, or 17 for the short layout

    // The value of `column` as the record holds it; uses `buf` when bytes
    // are left out.
    std::string_view of(Column column, std::string& buf) const;
};

// The value a record holds for a column's text; a view of `text` or of `buf`.
std::string_view written_value(Column column, std::string_view text, std::string& buf);

// Appends `record` to `out` with every LF stored as CR LF, as the backup
// file holds it.
void append_with_crlf(std::string& out, std::string_view record);

}  // namespace qso::adif
