/*
 * Matches a table's column names to log positions and builds the error for a position the table
 * cannot give. find_log_columns keeps, for each log name, the first table column carrying it,
 * lists unmatched columns as others, then counts names found among the first kShortLayoutColumns
 * and the rest to pick Full, Short, None or Partial; missing_position_error reads the missing list
 * a Partial match filled.
 */
#include "log/column_layout.h"

#include "common/text.h"

namespace qso {

ColumnLayout find_log_columns(const std::vector<std::string_view>& names) {
    ColumnLayout layout;
    // -1 marks a position no column holds, which the counting below relies on.
    layout.at.fill(-1);
    for (std::size_t i = 0; i < names.size(); ++i) {
        bool known = false;
        for (std::size_t p = 0; p < kColumnNames.size(); ++p) {
            if (equals_ignore_ascii_case(names[i], kColumnNames[p])) {
                // The first of two columns with one name, as a lookup by name finds it.
                if (layout.at[p] < 0) layout.at[p] = static_cast<int>(i);
                known = true;
            }
        }
        if (!known) layout.others.push_back(static_cast<int>(i));
    }
    int short_found = 0, rest_found = 0;
    for (int p = 0; p < kColumnCount; ++p) {
        // Example: all 17 older names plus 2 of the last 5 give short_found 17 and rest_found 2,
        // so the match is Partial.
        if (layout.at[static_cast<std::size_t>(p)] >= 0) ++(p < kShortLayoutColumns ? short_found : rest_found);
    }
    if (short_found + rest_found == kColumnCount) {
        layout.match = ColumnLayout::Match::Full;
    } else if (short_found == kShortLayoutColumns && rest_found == 0) {
        layout.match = ColumnLayout::Match::Short;
    } else if (short_found + rest_found == 0) {
        layout.match = ColumnLayout::Match::None;
    } else {
        layout.match = ColumnLayout::Match::Partial;
        // Any of the last names found means the full layout is wanted, so missing lists absent
        // names from all kColumnCount.
        const int wanted = rest_found > 0 ? kColumnCount : kShortLayoutColumns;
        for (int p = 0; p < wanted; ++p) {
            if (layout.at[static_cast<std::size_t>(p)] < 0) {
                layout.missing.push_back(kColumnNames[static_cast<std::size_t>(p)]);
            }
        }
    }
    return layout;
}

EListError missing_position_error(int position, const ColumnLayout& layout) {
    std::string text = "List index out of bounds (" + std::to_string(position) + ")";
    // Only a partial match adds the missing names; other matches keep the plain out-of-bounds
    // text.
    if (layout.match == ColumnLayout::Match::Partial) {
        text += ". Columns missing from the contact table: ";
        for (std::size_t i = 0; i < layout.missing.size(); ++i) {
            if (i > 0) text += ", ";
            text.append(layout.missing[i]);
        }
        text += ". A table with some of the log's column names needs all 22, or exactly the 17 of the older "
                "layout, so that every value is written under its own tag.";
    }
    return EListError(text);
}

}  // namespace qso
