// Tables with only some of the log's column names: the SQLite and the Paradox
// cursor fail at the same position with the same message, naming the
// columns missing, and never show one column's value at another's position.
#include "log/column_layout.h"
#include "adif/field_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adif/adif_record_writer.h"
#include "common/text.h"
#include "log/contact_cursor.h"
#include "log/paradox_cursor.h"
#include "tests/support/contact_log.h"
#include "tests/support/paradox_writer.h"
#include "tests/support/temp_dir.h"

namespace qso {
namespace {

namespace px = test::px;

std::vector<std::string> log_names() {
    std::vector<std::string> out;
    for (const adif::Field& f : adif::kFields) out.emplace_back(f.column_name);
    return out;
}

struct Case {
    const char* name;
    std::vector<std::string> columns;
    ColumnLayout::Match match;
    std::string missing;  // as the message lists them
};

std::vector<Case> cases() {
    const std::vector<std::string> all = log_names();
    std::vector<std::string> id_and_21 = {"id"};
    id_and_21.insert(id_and_21.end(), all.begin(), all.end() - 1);
    std::vector<std::string> short_and_operator(all.begin(), all.begin() + kShortLayoutColumns);
    short_and_operator.push_back("OPERATOR");
    std::vector<std::string> reversed(all.rbegin(), all.rend());
    std::vector<std::string> short_between = {"id"};
    short_between.insert(short_between.end(), all.begin(), all.begin() + kShortLayoutColumns);
    short_between.push_back("Notes");
    std::vector<std::string> no_remarks(all.begin(), all.begin() + kShortLayoutColumns - 1);
    return {
        {"all 22 in reverse", reversed, ColumnLayout::Match::Full, ""},
        {"the 17 between others", short_between, ColumnLayout::Match::Short, ""},
        {"id and 21 of 22", id_and_21, ColumnLayout::Match::Partial, "QSLMessage"},
        {"17 and Operator", short_and_operator, ColumnLayout::Match::Partial, "Address, NetName, QSLInfo, QSLMessage"},
        {"16 of the short layout", no_remarks, ColumnLayout::Match::Partial, "Remarks"},
        {"no log names", {"a", "b", "c"}, ColumnLayout::Match::None, ""},
    };
}

TEST(ColumnLayout, MatchAndMissingNames) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string_view> names(c.columns.begin(), c.columns.end());
        const ColumnLayout layout = find_log_columns(names);
        EXPECT_EQ(layout.match, c.match);
        std::string missing;
        for (std::string_view m : layout.missing) missing += (missing.empty() ? "" : ", ") + std::string(m);
        EXPECT_EQ(missing, c.missing);
        // Every position found names its own column.
        for (int p = 0; p < kColumnCount; ++p) {
            const int at = layout.at[static_cast<std::size_t>(p)];
            if (at >= 0) {
                EXPECT_TRUE(equals_ignore_ascii_case(c.columns[static_cast<std::size_t>(at)],
                                                     adif::kFields[static_cast<std::size_t>(p)].column_name))
                    << p;
            }
        }
    }
}

// The record of the one row, or the error the writer met.
std::string record_or_error(const RowView& row) {
    try {
        std::string record;
        adif::build_adif_record(row, record);
        return record;
    } catch (const Error& e) {
        return std::string(e.class_name()) + ": " + e.what();
    }
}

TEST(ColumnLayout, SQLiteAndParadoxCursorsAgree) {
    test::TempDir dir("layout");
    for (const Case& c : cases()) {
        if (c.match == ColumnLayout::Match::None) continue;  // a Paradox log needs the names
        SCOPED_TRACE(c.name);
        const std::string sqlite_log = dir.file(std::string(c.name) + ".sqlite");
        std::string create = "CREATE TABLE Contacts (";
        std::string insert = "INSERT INTO Contacts VALUES (";
        px::TableLayout layout;
        px::Row row;
        for (std::size_t i = 0; i < c.columns.size(); ++i) {
            create += (i ? ", \"" : "\"") + c.columns[i] + "\" TEXT";
            insert += (i ? ", '" : "'") + c.columns[i] + "'";
            layout.fields.push_back({c.columns[i], px::Alpha, 40});
            row.push_back(c.columns[i]);
        }
        test::exec_sql(sqlite_log, create + "); " + insert + ");");
        const std::string px_dir = dir.file(std::string(c.name) + ".px");
        std::filesystem::create_directory(px_dir);
        px::write_table(px_dir, layout, {row});

        ContactCursor sqlite_cursor(sqlite_log);
        ParadoxCursor paradox_cursor(px_dir + "/Contacts.DB");
        EXPECT_EQ(paradox_cursor.column_count(), sqlite_cursor.column_count());
        ASSERT_TRUE(sqlite_cursor.next());
        ASSERT_TRUE(paradox_cursor.next());
        const std::string a = record_or_error(sqlite_cursor);
        EXPECT_EQ(record_or_error(paradox_cursor), a);
        if (c.match == ColumnLayout::Match::Partial) {
            EXPECT_EQ(a.rfind("EListError: List index out of bounds (", 0), 0u) << a;
            EXPECT_NE(a.find("Columns missing from the contact table: " + c.missing + ". "), std::string::npos) << a;
        } else {
            // Each value is its column's name: it stands under its own tag.
            EXPECT_NE(a.find("<call:8>Callsign<name:4>Name"), std::string::npos) << a;
            EXPECT_NE(a.find("<comment:7>Remarks"), std::string::npos) << a;
        }
    }
}

}  // namespace
}  // namespace qso
