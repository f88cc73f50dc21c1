// What both cursors, SQLite and Paradox, must do when asked for the column
// just past a table's last: refuse it, and where the table has some of the
// log's column names but no whole layout, name the columns it lacks.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "common/errors.h"
#include "log/table_cursor.h"

namespace qso::test {

// `columns` is the table's column count: 17, 22 and more are whole layouts,
// 18 holds the 17 names and Address.
inline void expect_position_past_the_end_refused(const TableCursor& cursor, int columns) {
    try {
        cursor.text(columns);
        ADD_FAILURE() << "position " << columns << " was read";
    } catch (const EListError& e) {
        const std::string head = "List index out of bounds (" + std::to_string(columns) + ")";
        if (columns == 18) {
            EXPECT_EQ(std::string(e.what()).rfind(head + ". Columns missing from the contact table: NetName, "
                                                      "Operator, QSLInfo, QSLMessage. ",
                                                  0),
                      0u)
                << e.what();
        } else {
            EXPECT_EQ(std::string(e.what()), head);
        }
    }
}

}  // namespace qso::test
