// The store's reading side on real SQLite files: order, text forms, layouts,
// snapshots and failures.
#include "log/contact_cursor.h"
#include "adif/field_table.h"

#ifndef _WIN32
#include <sys/stat.h>  // mkfifo
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/text.h"
#include "tests/log/position_past_the_end.h"
#include "tests/support/contact_log.h"
#include "tests/support/temp_dir.h"

namespace qso {
namespace {

using test::create_log;
using test::exec_sql;
using test::make_row;

// Each test gets a fresh fixture, so `log` names a file inside that test's own temporary
// directory; every test creates or fills the file itself before opening a cursor on it.
class ContactCursorTest : public ::testing::Test {
protected:
    test::TempDir dir{"cursor"};
    std::string log = dir.file("Contacts.DB");

    // Opens a new cursor, steps through every row with next() and collects the text at the field
    // table's position of `c`, so the result shows that column in the cursor's visiting order.
    std::vector<std::string> column_of_all(Column c) {
        ContactCursor cursor(log);
        std::vector<std::string> out;
        while (cursor.next()) out.emplace_back(cursor.text(position(c)));
        return out;
    }
};

// Names the rows so their order shows: 2023/12/31 comes first ("3"), then on 2024/01/02 the 09:00
// row ("2"), then at 10:00 callsign A before B; "4" and "5" tie on all three keys and keep their
// insertion order, giving 3, 2, 4, 5, 1.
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

// A NULL reads as empty text, the real and the integer read as their decimal text, the blob comes
// back as its five bytes unchanged, trailing NUL included, and the doubled quote of the SQL
// literal reads as one quote.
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

// For tables 17, 18, 22 and 24 columns wide, column_count reports the table's own width, the last
// position reads without throwing, and the position equal to the width is refused.
TEST_F(ContactCursorTest, ColumnCountAndPositionsOutside) {
    for (int columns : {17, 18, 22, 24}) {
        SCOPED_TRACE(columns);
        std::string path = dir.file("layout" + std::to_string(columns) + ".DB");
        test::create_log_with_columns(path, columns);
        ContactCursor cursor(path);
        EXPECT_EQ(cursor.column_count(), columns);
        EXPECT_NO_THROW(cursor.text(columns - 1));
        test::expect_position_past_the_end_refused(cursor, columns);
    }
}

// Columns that stand in another order than the field table's are found by
// their names; a table without those names is read by position.
TEST_F(ContactCursorTest, ColumnsFoundByNameWhateverTheirOrder) {
    // Every name of the field table, in the field table's order.
    const auto names = [](int count) {
        std::vector<std::string> out;
        // The first `count` column names of adif::kFields, in the field table's order.
        for (int p = 0; p < count; ++p) out.emplace_back(adif::kFields[static_cast<std::size_t>(p)].column_name);
        return out;
    };
    const auto joined = [](const std::vector<std::string>& columns) {
        std::string out;
        // Joins the names into a comma-separated CREATE TABLE column list.
        for (const auto& c : columns) out += (out.empty() ? "" : ", ") + c;
        return out;
    };
    std::vector<std::string> reversed = names(kColumnCount);
    std::reverse(reversed.begin(), reversed.end());
    std::vector<std::string> remarks_last = names(kColumnCount);
    // Remarks is taken out of its place and appended, so every column after it shifts one position
    // left in the table.
    remarks_last.erase(remarks_last.begin() + position(Column::Remarks));
    remarks_last.push_back("Remarks");
    std::vector<std::string> lower = names(kColumnCount);
    for (auto& n : lower) lower_ascii_in_place(n);
    std::vector<std::string> short_with_others = names(kShortLayoutColumns);
    std::swap(short_with_others[0], short_with_others[16]);
    short_with_others.insert(short_with_others.begin() + 5, "Notes");
    std::vector<std::string> others_between = names(kColumnCount);
    others_between.insert(others_between.begin() + 3, "Zeta");
    others_between.insert(others_between.begin() + 10, "Alpha");

    struct Case {
        const char* name;
        std::string columns;                  // the CREATE TABLE column list
        int named;                            // the field table's columns read by name
        std::vector<std::string> others;      // columns of other names shown behind them
    };
    const std::vector<Case> cases{
        {"field table order", joined(names(kColumnCount)), kColumnCount, {}},
        {"reversed", joined(reversed), kColumnCount, {}},
        {"id in front", "id INTEGER PRIMARY KEY, " + joined(names(kColumnCount)), kColumnCount, {"id"}},
        {"Remarks added again at the end", joined(remarks_last), kColumnCount, {}},
        {"names in small letters", joined(lower), kColumnCount, {}},
        {"other columns between", joined(others_between), kColumnCount, {"Zeta", "Alpha"}},
        {"short layout reordered, another column inside", joined(short_with_others), kShortLayoutColumns, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("reordered.DB");
        std::filesystem::remove(path);
        exec_sql(path, "CREATE TABLE Contacts (" + c.columns + ")");
        // Each column holds its own name, so any mix-up shows.
        std::string insert = "INSERT INTO Contacts (", values;
        // Each named column is filled with "<name> value", so a value shown at the wrong position
        // names the column it came from.
        for (int p = 0; p < c.named; ++p) {
            const std::string_view n = adif::kFields[static_cast<std::size_t>(p)].column_name;
            insert += (p ? ", " : "") + std::string(n);
            values += (p ? ", '" : "'") + std::string(n) + " value'";
        }
        for (const auto& o : c.others) {
            if (o == "id") continue;
            insert += ", " + o;
            values += ", '" + o + " value'";
        }
        exec_sql(path, insert + ") VALUES (" + values + ")");

        ContactCursor cursor(path);
        // The width is the field-table columns read by name plus the other columns, which are
        // shown after them.
        ASSERT_EQ(cursor.column_count(), c.named + static_cast<int>(c.others.size()));
        ASSERT_TRUE(cursor.next());
        for (int p = 0; p < c.named; ++p) {
            // Position p must show column p's own value, wherever that column stands in the table.
            EXPECT_EQ(cursor.text(p), std::string(adif::kFields[static_cast<std::size_t>(p)].column_name) + " value") << p;
        }
        for (std::size_t i = 0; i < c.others.size(); ++i) {
            const std::string expected = c.others[i] == "id" ? "1" : c.others[i] + " value";
            EXPECT_EQ(cursor.text(c.named + static_cast<int>(i)), expected);
        }
    }
}

// Only a table without any of the log's names is read by position. One with
// some of them but no whole layout shows each named column at its own
// position and fails at a position it lacks, naming the missing columns:
// a value is never shown at another column's position.
TEST_F(ContactCursorTest, TablesWithSomeOfTheNamesAreReadByNameAndFailWhereOneIsMissing) {
    std::vector<std::string> names;
    for (int p = 0; p < kShortLayoutColumns; ++p) names.emplace_back(adif::kFields[static_cast<std::size_t>(p)].column_name);
    struct Case {
        const char* name;
        std::vector<std::string> columns;
        int first_missing;    // -1: read by position
        std::string missing;  // as the message names them
    };
    std::vector<std::string> one_of_the_five = names;
    // Operator is put in front of the 17 short-layout names: positions 0 to 16 read by name, and
    // position 17 (Address) is the first one missing.
    one_of_the_five.insert(one_of_the_five.begin(), "Operator");
    // Date is dropped and Address added, so position 0 already fails, and the message lists Date
    // together with the names of the other five that are still absent.
    std::vector<std::string> one_missing(names.begin() + 1, names.end());
    one_missing.push_back("Address");
    std::vector<std::string> unknown;
    // Names c0, c1, … match none of the log's names, so this table is read by position and each
    // position shows its own column name.
    for (int i = 0; i < kColumnCount; ++i) unknown.push_back("c" + std::to_string(i));
    for (const Case& c : {Case{"17 names and one of the other five", one_of_the_five, 17,
                               "Address, NetName, QSLInfo, QSLMessage"},
                          Case{"Date missing", one_missing, 0, "Date, NetName, Operator, QSLInfo, QSLMessage"},
                          Case{"no known name", unknown, -1, ""}}) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("positional.DB");
        std::filesystem::remove(path);
        std::string create = "CREATE TABLE Contacts (", insert = "INSERT INTO Contacts VALUES (";
        for (std::size_t i = 0; i < c.columns.size(); ++i) {
            create += (i ? ", " : "") + c.columns[i];
            // Each column's value is its own name, so both the positional and the named reads can
            // be checked against c.columns.
            insert += (i ? ", '" : "'") + c.columns[i] + "'";
        }
        exec_sql(path, create + "); " + insert + ")");
        ContactCursor cursor(path);
        ASSERT_EQ(cursor.column_count(), static_cast<int>(c.columns.size()));
        ASSERT_TRUE(cursor.next());
        if (c.first_missing < 0) {
            for (std::size_t i = 0; i < c.columns.size(); ++i) EXPECT_EQ(cursor.text(static_cast<int>(i)), c.columns[i]);
            continue;
        }
        // Every position before the first missing one shows its own column name, even though a
        // later position fails.
        for (int p = 0; p < c.first_missing; ++p) {
            EXPECT_EQ(cursor.text(p), adif::kFields[static_cast<std::size_t>(p)].column_name) << p;
        }
        // Reading the first missing position throws EListError; only the message's prefix is
        // checked, holding the index and the missing names in field-table order, so further text
        // may follow it.
        try {
            (void)cursor.text(c.first_missing);
            ADD_FAILURE() << "position " << c.first_missing << " was read";
        } catch (const EListError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("List index out of bounds (" + std::to_string(c.first_missing) +
                                                  "). Columns missing from the contact table: " + c.missing + ". ",
                                                  0),
                      0u)
                << e.what();
        }
    }
}

TEST_F(ContactCursorTest, FailuresNameTheFile) {
    struct Case {
        const char* name;
        std::string content;  // empty: no file at all
        const char* expected;
    };
    std::vector<Case> cases{Case{"missing", "", "unable to open"},
                            Case{"text", "no database here\n", "not a database"},
                            Case{"no table", "", "no such table"}};
#ifndef _WIN32
    // Opening a named pipe would wait for a writer for ever. (Windows has
    // neither in a directory.)
    cases.push_back(Case{"named pipe", "", "not a regular file"});
    // On this branch a symlink to /dev/zero, so a path that does not name a regular file is
    // refused when the cursor opens.
    cases.push_back(Case{"link to a device", "", "not a regular file"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(std::string(c.name) + ".DB");
        // "no table" gets a valid database holding only table Other; "missing" gets no file at
        // all, and "text" gets a plain text file.
        if (std::string(c.name) == "no table") test::exec_sql(path, "CREATE TABLE Other (x)");
#ifndef _WIN32
        else if (std::string(c.name) == "named pipe") ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
#endif
        else if (std::string(c.name) == "link to a device") std::filesystem::create_symlink("/dev/zero", path);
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

// After the first next() the cursor holds its read snapshot, so a second writer with a 100 ms busy
// timeout gives up with an error, and the cursor still ends with exactly the two rows that existed
// when it opened.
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
