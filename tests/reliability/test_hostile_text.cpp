// Text that could be taken for something else: SQL, quotes, control bytes
// and bytes of other code pages in values, and data directories whose names
// hold blanks, quotes, shell and URI characters or non-ASCII bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/reliability/fault_support.h"
#include "adif/field_table.h"
#include "tests/support/contact_log.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

namespace fs = std::filesystem;

// Bytes 1 to 31 and 127 but CR and LF: what a reader leaves out of a value.
std::string without_control_bytes(std::string s) {
    std::erase_if(s, [](char c) { return (c > 0 && c < 32 && c != '\r' && c != '\n') || c == 127; });
    return s;
}

TEST(HostileValues, BackedUpByteForByteAndRestoredAsText) {
    TempDir dir{"hostile"};
    const std::string log = dir.file("Contacts.DB");
    ContactRow row = make_row({
        {Column::Date, "2024/03/01"},
        {Column::Time, "14:30:00"},
        {Column::Callsign, "'); DROP TABLE Contacts;--"},
        {Column::Name, "Robert'); DELETE FROM Contacts WHERE ('1'='1"},
        {Column::City, "\"quoted\" 'single' `back` \\slash\\ %s%n%% $HOME ;|&"},
        {Column::Remarks, "tab\there, bell\a, esc\x1b[31mred\x1b[0m, del\x7f, unit\x1f sep"},
        {Column::County, "NULL"},
        {Column::Grid, "M\xfcnchen (Latin-1) and Jos\xc3\xa9 (UTF-8)"},
        {Column::QSLMessage, "x' || (SELECT sqlite_version()) || '"},
        {Column::Operator, "W1OP"},
    });
    create_log(log);
    insert_rows(log, {row});

    const Outcome keep = run_measured(bin("qsokeep"), {dir.path().string()});
    ASSERT_TRUE(ended_cleanly(keep));
    ASSERT_EQ(keep.exit_code, 0) << keep.err;
    const std::string backup = read_file(dir.file("SysBackup.adi"));
    for (Column c : {Column::Callsign, Column::Name, Column::City, Column::Remarks, Column::County, Column::Grid,
                     Column::QSLMessage}) {
        const std::string& v = row[c];
        std::string written = "<";
        written.append(adif::field(c).tag).append(":").append(std::to_string(v.size())).append(">").append(v);
        EXPECT_NE(backup.find(written), std::string::npos)
            << adif::field(c).column_name << " is not in the backup byte for byte";
    }
    EXPECT_EQ(count_rows(log), 1) << "the log changed";

    // Restored into a fresh log, and typed as the operator's callsign.
    fs::create_directory(dir.path() / "restored");
    const std::string restored = dir.file("restored/Contacts.DB");
    create_log(restored);
    fs::copy_file(dir.file("SysBackup.adi"), dir.file("restored/SysBackup.adi"));
    const Outcome replay =
        run_measured(bin("qsoreplay"), {dir.file("restored")}, "'); drop table contacts;--\n");
    ASSERT_TRUE(ended_cleanly(replay));
    ASSERT_EQ(replay.exit_code, 0) << replay.err;
    const std::vector<ContactRow> rows = read_rows(restored);
    ASSERT_EQ(rows.size(), 1u);
    ContactRow expected = row;
    // The reader leaves control bytes out of values; all else comes back.
    expected[Column::Remarks] = without_control_bytes(row[Column::Remarks]);
    EXPECT_EQ(rows[0], expected);
    EXPECT_EQ(query_value(restored, "SELECT count(*) FROM Contacts WHERE typeof(Callsign) = 'text' AND "
                                    "typeof(Name) = 'text' AND typeof(County) = 'text'"),
              "1");

    // Typed at the prompt: upper-cased and cut at 15 characters, then stored as text.
    fs::remove(restored);
    create_log(restored);
    write_file(dir.file("restored/SysBackup.adi"), "<call:4>K1AB<time_on:4>1200<eor>\r\n");
    const Outcome typed = run_measured(bin("qsoreplay"), {dir.file("restored")}, "'); drop table contacts;--\n");
    ASSERT_TRUE(ended_cleanly(typed));
    ASSERT_EQ(typed.exit_code, 0) << typed.err;
    EXPECT_EQ(query_value(restored, "SELECT Operator FROM Contacts"), "'); DROP TABLE ");
}

TEST(HostileValues, NullColumnsAreBackedUpAsEmptyValues) {
    // Rows added by other programs may leave columns NULL, even all of them.
    TempDir dir{"nulls"};
    const std::string log = dir.file("Contacts.DB");
    create_log(log);
    exec_sql(log, "INSERT INTO Contacts (Date, Time, Callsign) VALUES ('2024/03/01', '14:30:00', 'K1AB');"
                  "INSERT INTO Contacts (Callsign) VALUES (NULL);");

    const Outcome keep = run_measured(bin("qsokeep"), {dir.path().string()});
    ASSERT_TRUE(ended_cleanly(keep));
    ASSERT_EQ(keep.exit_code, 0) << keep.err;
    // NULL sorts first: the empty record, then K1AB's.
    std::string expected;
    for (const bool empty : {true, false}) {
        for (Column c : adif::kRecordOrder) {
            std::string value;
            if (!empty && c == Column::Date) value = "20240301";
            if (!empty && c == Column::Time) value = "143000";
            if (!empty && c == Column::Callsign) value = "K1AB";
            expected.append("<").append(adif::field(c).tag).append(":").append(std::to_string(value.size())).append(">");
            expected.append(value);
        }
        expected += "<eor>\r\n";
    }
    EXPECT_EQ(read_file(dir.file("SysBackup.adi")), expected);
}

TEST(OddPaths, BothToolsWorkInADirectoryOfAnyName) {
    const std::vector<std::string> names = {
        "my contact log",
        " leading and trailing blanks ",
        "O'Brien's \"logs\"",
        "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac (UTF-8)",
        "Latin-1 \xe9t\xe9",
        "$HOME `id` ; rm -rf x & | > <",
        "file:uri?mode=ro#frag%20",
        "-starts-with-dash",
        "back\\slash and *?[glob]",
    };
    const std::vector<ContactRow> rows = {
        make_row({{Column::Date, "2024/03/01"}, {Column::Time, "14:30:00"}, {Column::Callsign, "K1AB"}}),
        make_row({{Column::Date, "2024/03/02"}, {Column::Time, "09:15:00"}, {Column::Callsign, "W1AW"},
                  {Column::Operator, "N1OP"}})};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        TempDir top{"paths"};
        const fs::path data = top.path() / name;
        fs::create_directory(data);
        const std::string log = (data / "Contacts.DB").string();
        create_log(log);
        insert_rows(log, rows);

        const Outcome keep = run_measured(bin("qsokeep"), {data.string()});
        ASSERT_TRUE(ended_cleanly(keep));
        ASSERT_EQ(keep.exit_code, 0) << keep.err;
        EXPECT_EQ(files_starting_with(data.string(), "SysBackup.adi").size(), 1u);

        // A second directory of the same odd name, restored from the backup.
        const fs::path again = top.path() / (name + " again");
        fs::create_directory(again);
        create_log((again / "Contacts.DB").string());
        fs::copy_file(data / "SysBackup.adi", again / "SysBackup.adi");
        // Named relative to the directory it is started in.
        const Outcome replay = run_measured(bin("qsoreplay"), {name + " again"}, "K1OP\n", 300, top.path().string());
        ASSERT_TRUE(ended_cleanly(replay));
        ASSERT_EQ(replay.exit_code, 0) << replay.err;
        EXPECT_NE(replay.err.find("Read 2 records from " + (again / "SysBackup.adi").string() + ": 2 rows added"),
                  std::string::npos)
            << replay.err;
        std::vector<ContactRow> expected = rows;
        expected[0][Column::Operator] = "K1OP";
        EXPECT_EQ(read_rows((again / "Contacts.DB").string()), expected);
    }
}

}  // namespace
}  // namespace qso::test
