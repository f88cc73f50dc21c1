// The store's reading side on real SQLite files: order, text forms, layouts,
// snapshots and failures.
#include "store/contact_cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/errors.h"
#include "tests/support/contact_log.h"
#include "tests/support/temp_dir.h"

namespace qso {
namespace {

using test::create_log;
using test::exec_sql;
using test::make_row;

class ContactCursorTest : public ::testing::Test {
protected:
    test::TempDir dir{"cursor"};
    std::string log = dir.file("Contacts.DB");

    std::vector<std::string> column_of_all(Column c) {
        ContactCursor cursor(log);
        std::vector<std::string> out;
        while (cursor.next()) out.emplace_back(cursor.text(position(c)));
        return out;
    }
};

TEST_F(ContactCursorTest, VisitsRowsByDateTimeCallsignThenStoredOrder) {
    create_log(log);
    test::insert_rows(log, {
        make_row({{Column::Date, "2024/01/02"}, {Column::Time, "10:00:00"}, {Column::Callsign, "B"}, {Column::Name, "1"}}),
        make_row({{Column::Date, "2024/01/02"}, {Column::Time, "09:00:00"}, {Column::Callsign, "Z"}, {Column::Name, "2"}}),
        make_row({{Column::Date, "2023/12/31"}, {Column::Time, "23:00:00"}, {Column::Callsign, "A"}, {Column::Name, "3"}}),
        make_row({{Column::Date, "2024/01/02"}, {Column::Time, "10:00:00"}, {Column::Callsign, "A"}, {Column::Name, "4"}}),
        make_row({{Column::Date, "2024/01/02"}, {Column::Time, "10:00:00"}, {Column::Callsign, "A"}, {Column::Name, "5"}}),
    });
    EXPECT_EQ(column_of_all(Column::Name), (std::vector<std::string>{"3", "2", "4", "5", "1"}));
}

TEST_F(ContactCursorTest, ValuesAsText) {
    create_log(log);
    exec_sql(log, "INSERT INTO Contacts (Date, Frequency, DXCC, Name, Remarks) VALUES "
                  "(NULL, 14.07, 291, X'4AF6726700', 'a''b<c>:d')");
    ContactCursor cursor(log);
    EXPECT_EQ(cursor.text(position(Column::Name)), "") << "no current row yet";
    ASSERT_TRUE(cursor.next());
    EXPECT_EQ(cursor.text(position(Column::Date)), "");
    EXPECT_EQ(cursor.text(position(Column::Frequency)), "14.07");
    EXPECT_EQ(cursor.text(position(Column::DXCC)), "291");
    EXPECT_EQ(cursor.text(position(Column::Name)), std::string("J\xf6rg\0", 5));
    EXPECT_EQ(cursor.text(position(Column::Remarks)), "a'b<c>:d");
    EXPECT_FALSE(cursor.next());
    EXPECT_EQ(cursor.text(position(Column::Remarks)), "") << "no current row after the last";
}

TEST_F(ContactCursorTest, ColumnCountAndPositionsOutside) {
    for (int columns : {17, 18, 22, 24}) {
        SCOPED_TRACE(columns);
        std::string path = dir.file("layout" + std::to_string(columns) + ".DB");
        test::create_log_with_columns(path, columns);
        ContactCursor cursor(path);
        EXPECT_EQ(cursor.column_count(), columns);
        EXPECT_NO_THROW(cursor.text(columns - 1));
        try {
            cursor.text(columns);
            ADD_FAILURE() << "position " << columns << " was read";
        } catch (const EListError& e) {
            EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(columns) + ")");
        }
    }
}

TEST_F(ContactCursorTest, FailuresNameTheFile) {
    struct Case {
        const char* name;
        std::string content;  // empty: no file at all
        const char* expected;
    };
    for (const Case& c : {Case{"missing", "", "unable to open"},
                          Case{"text", "no database here\n", "not a database"},
                          Case{"no table", "", "no such table"}}) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(std::string(c.name) + ".DB");
        if (std::string(c.name) == "no table") test::exec_sql(path, "CREATE TABLE Other (x)");
        else if (!c.content.empty()) test::write_file(path, c.content);
        try {
            ContactCursor cursor(path);
            ADD_FAILURE() << "opened";
        } catch (const EDBEngineError& e) {
            std::string msg = e.what();
            EXPECT_NE(msg.find(path), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.expected), std::string::npos) << msg;
        }
        EXPECT_EQ(std::filesystem::exists(path), std::string(c.name) != "missing");
    }
}

TEST_F(ContactCursorTest, ReadsOneSnapshotWhileAnotherProgramWrites) {
    create_log(log);
    test::insert_rows(log, {make_row({{Column::Callsign, "A"}}), make_row({{Column::Callsign, "B"}})});
    ContactCursor cursor(log);
    ASSERT_TRUE(cursor.next());
    // Blocked while the snapshot is held: the writer waits and gives up.
    EXPECT_THROW(test::exec_sql(log, "PRAGMA busy_timeout = 100; INSERT INTO Contacts (Callsign) VALUES ('C')"),
                 std::runtime_error);
    int rows = 1;
    while (cursor.next()) ++rows;
    EXPECT_EQ(rows, 2);
}

}  // namespace
}  // namespace qso
