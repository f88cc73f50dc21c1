// Where the log's columns stand in a table, found by their names (ASCII
// letter case ignored, as SQLite and Paradox compare them). Both readers of
// the log use it, so that a table is judged the same way whatever its kind.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/contact_fields.h"
#include "common/errors.h"

namespace qso {

struct ColumnLayout {
    enum class Match {
        Full,     // all 22 names: read by name, other columns ignored
        Short,    // the 17 of the older layout and none of the other 5
        Partial,  // some of the names, but no whole layout: fails at the
                  // first position missing, naming every missing column
        None,     // none of the names: the table is read by position
    };
    Match match = Match::None;
    // The table column holding each log position; -1 when the table has none.
    std::array<int, kColumnCount> at{};
    // The table's columns that hold none of the log's names, in order.
    std::vector<int> others;
    // For a partial layout: the log's columns it lacks, of the 22 when it has
    // any of the last 5, else of the 17.
    std::vector<std::string_view> missing;
};

ColumnLayout find_log_columns(const std::vector<std::string_view>& names);

// The error for a log position a table cannot give: "List index out of
// bounds (N)", as for a position past the table's last column; for a
// partial layout followed by the columns it lacks.
EListError missing_position_error(int position, const ColumnLayout& layout);

}  // namespace qso
