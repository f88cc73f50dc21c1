// qsokeep.exe and qsoreplay.exe as a Windows caller starts them: the data
// directory as argument 1 of a command line with Windows paths, the log a
// real SQLite file. Under wine without a display no window can be made, so
// they run headless, as on Linux without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/contact_log.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso {
namespace {

namespace fs = std::filesystem;

// Normalizes the path and uses the system's separator before taking its UTF-8 bytes. On Windows
// "a/./b" becomes "a\b", the form the tools print in their messages.
std::string win(const fs::path& p) {
    const std::u8string u8 = p.lexically_normal().make_preferred().u8string();
    return std::string(u8.begin(), u8.end());
}

// A data directory whose name has blanks, quotes' neighbours and non-ASCII
// letters, given in double quotes as a Windows caller must.
struct DataDir {
    // Declared before dir, so the temporary base exists when dir is built inside it; each DataDir
    // has its own base.
    test::TempDir base{"tables"};
    fs::path dir;
    explicit DataDir(const std::string& name) : dir(base.path() / test::utf8_path(name)) {
        fs::create_directories(dir);
    }
    // The Windows form of a file's path in the directory, the same form the tools use when they
    // name the file in an error.
    std::string file(const char* name) const { return win(dir / name); }
};

// Both the program path and the data directory go in double quotes, so a name with blanks stays
// one argument. input is the text given on standard input and is empty by default.
test::RunResult run_tool(const std::string& tool, const DataDir& d, const std::string& input = "") {
    test::RunOptions o;
    o.command_line = "\"" + test::bin(tool) + "\" \"" + win(d.dir) + "\"";
    o.stdin_text = input;
    return test::run(test::bin(tool), o);
}

// Rows whose values hold every byte value but NUL, tag-like text and line
// breaks, as a person's log may.
std::vector<ContactRow> hostile_rows() {
    // The fixed seed gives the same rows on every run, and byte values start at 1, so no value
    // holds NUL.
    std::mt19937 random(12);
    std::uniform_int_distribution<int> byte(1, 255);
    std::vector<ContactRow> rows;
    for (int i = 0; i < 40; ++i) {
        // Days run from 10 to 28 (i modulo 19) and minutes from 10 to 49. Each callsign K<i>AB is
        // unique, so sorting by callsign pairs each row with its copy.
        ContactRow row = test::make_row({{Column::Date, "2024/03/" + std::to_string(10 + i % 19)},
                                         {Column::Time, "12:" + std::to_string(10 + i) + ":00"},
                                         {Column::Callsign, "K" + std::to_string(i) + "AB"}});
        // The remarks begin with tag-like text and both forms of line break, followed by 30 random
        // bytes.
        std::string text = "<eor> <call:4>X\r\n\n";
        for (int k = 0; k < 30; ++k) text += static_cast<char>(byte(random));
        row[Column::Remarks] = text;
        row[Column::Name] = "J\xC3\xB6rg \xE6\x97\xA5";
        rows.push_back(row);
    }
    return rows;
}

TEST(TableToolsWindows, BackupAndRestoreInADirectoryOfAnyName) {
    DataDir keep("J\xC3\xB6rg's log \xE6\x97\xA5\xE8\xAA\x8C");
    test::create_log(keep.file("Contacts.DB"));
    const std::vector<ContactRow> rows = hostile_rows();
    test::insert_rows(keep.file("Contacts.DB"), rows);
    const auto backed_up = run_tool("qsokeep", keep);
    EXPECT_EQ(backed_up.exit_code, 0) << backed_up.err;
    const std::string backup = test::read_file(keep.file("SysBackup.adi"));
    // The earliest date among the rows is the 10th (i = 0 and i = 19), so a backup in date order
    // starts with that date.
    EXPECT_EQ(backup.rfind("<qso_date:8>20240310", 0), 0u);

    DataDir replay("restored \xC3\xA9t\xC3\xA9");
    test::create_log(replay.file("Contacts.DB"));
    test::write_file(replay.file("SysBackup.adi"), backup);
    // The callsign is typed in small letters and ends in CR LF, yet every restored row is expected
    // to have K1OP as its operator.
    const auto restored = run_tool("qsoreplay", replay, "k1op\r\n");
    EXPECT_EQ(restored.exit_code, 0) << restored.err;
    // The restore reports on standard error how many records it read, one for each of the 40 rows.
    EXPECT_NE(restored.err.find("Read 40 records"), std::string::npos) << restored.err;
    std::vector<ContactRow> back = test::read_rows(replay.file("Contacts.DB"));
    ASSERT_EQ(back.size(), rows.size());
    // The backup is in date, time and callsign order; compare by callsign.
    std::vector<ContactRow> sent = rows;
    const auto by_call = [](const ContactRow& a, const ContactRow& b) { return a[Column::Callsign] < b[Column::Callsign]; };
    std::sort(back.begin(), back.end(), by_call);
    std::sort(sent.begin(), sent.end(), by_call);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(back[i][Column::Callsign], sent[i][Column::Callsign]);
        EXPECT_EQ(back[i][Column::Date], sent[i][Column::Date]);
        // Name holds multibyte UTF-8 text, which must pass through both tools unchanged.
        EXPECT_EQ(back[i][Column::Name], sent[i][Column::Name]);
        EXPECT_EQ(back[i][Column::Operator], "K1OP");
    }
}

TEST(TableToolsWindows, ReadOnlyBackupIsLeftAloneAndReportedWithItsWindowsPath) {
    DataDir keep("log");
    test::create_log(keep.file("Contacts.DB"));
    test::insert_rows(keep.file("Contacts.DB"), hostile_rows());
    test::write_file(keep.file("SysBackup.adi"), "old backup");
    // Taking away every write permission leaves the old backup unwritable, so the run must fail on
    // it.
    fs::permissions(keep.dir / "SysBackup.adi",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const auto r = run_tool("qsokeep", keep);
    // A failed backup ends with exit code 1, and its error names the file in its Windows form.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("Unable to open " + keep.file("SysBackup.adi")), std::string::npos) << r.err;
    EXPECT_EQ(test::read_file(keep.file("SysBackup.adi")), "old backup");
    // Only the log and the old backup may remain, so the failed run may leave no temporary file in
    // the directory.
    for (const auto& e : fs::directory_iterator(keep.dir)) {
        const std::string name = win(e.path().filename());
        EXPECT_TRUE(name == "Contacts.DB" || name == "SysBackup.adi") << "left behind: " << name;
    }
}

TEST(TableToolsWindows, NewBackupReplacesTheOldAndLeavesNothingBehind) {
    DataDir keep("log");
    test::create_log(keep.file("Contacts.DB"));
    test::insert_rows(keep.file("Contacts.DB"), hostile_rows());
    // The old backup starts with a call field, so the check below shows it was replaced by one
    // starting with a date.
    test::write_file(keep.file("SysBackup.adi"), "<call:1>A<eor>\r\n");
    // A partial file like the one a killed run leaves behind, which the new run must remove.
    test::write_file(keep.file("SysBackup.adi.partial-abc123"), "left by a killed run");
    const auto r = run_tool("qsokeep", keep);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(test::read_file(keep.file("SysBackup.adi")).rfind("<qso_date:8>", 0), 0u);
    EXPECT_FALSE(fs::exists(keep.dir / "SysBackup.adi.partial-abc123"));
}

TEST(TableToolsWindows, WithoutADirectoryTheUsageLine) {
    for (const char* tool : {"qsokeep", "qsoreplay"}) {
        test::RunOptions o;
        // The command line holds only the program, with no data directory.
        o.command_line = test::bin(tool);
        const auto r = test::run(test::bin(tool), o);
        // Without a directory each tool ends with exit code 2, and standard error begins with the
        // usage line naming the tool.
        EXPECT_EQ(r.exit_code, 2) << tool;
        EXPECT_EQ(r.err.rfind(std::string("usage: ") + tool, 0), 0u) << r.err;
    }
}

}  // namespace
}  // namespace qso
