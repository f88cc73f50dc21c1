// qsoreplay run as a program without a display, on real logs and backup
// files in temporary directories; and the round trip through qsokeep.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/contact_log.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

namespace fs = std::filesystem;

class QsoreplayHeadless : public ::testing::Test {
protected:
    TempDir dir{"qsoreplay"};
    std::string log = dir.file("Contacts.DB");
    std::string backup = dir.file("SysBackup.adi");

    RunResult replay(const std::string& callsign_line, RunOptions o = {}) {
        if (o.args.empty()) o.args = {dir.path().string()};
        o.stdin_text = callsign_line;
        return run(bin("qsoreplay"), o);
    }
};

TEST_F(QsoreplayHeadless, RestoresAndSummarises) {
    create_log(log);
    write_file(backup,
               "<call:4>K1AB<qso_date:8>20240301<time_on:4>1430<eor>\r\n"
               "<call:4>W1AW<time_on:3>143<eor>\r\n"
               "<call:4>N1XX<time_on:6>010203<operator:4>W1OP<eor>\r\n");
    RunResult r = replay("k1op\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("Read 3 records from " + backup + ": 2 rows added, 1 dropped"), std::string::npos)
        << r.err;
    auto rows = read_rows(log);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][Column::Operator], "K1OP") << "typed a-z become A-Z";
    EXPECT_EQ(rows[1][Column::Operator], "W1OP");
}

TEST_F(QsoreplayHeadless, CallsignFromStandardInputAsTyped) {
    struct Case {
        std::string input, expected;
    };
    for (const Case& c : {Case{"dl1abc/p\r\nignored\n", "DL1ABC/P"}, Case{"", ""}, Case{"\n", ""},
                          Case{"abcdefghijklmnopqrst\n", "ABCDEFGHIJKLMNO"}, Case{"k1ab", "K1AB"}}) {
        SCOPED_TRACE(c.input);
        fs::remove(log);
        create_log(log);
        write_file(backup, "<call:1>X<time_on:4>1200<eor>");
        RunResult r = replay(c.input);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        auto rows = read_rows(log);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][Column::Operator], c.expected);
    }
}

TEST_F(QsoreplayHeadless, FailingRecordKeepsEarlierRows) {
    create_log(log);
    std::string adif;
    for (int i = 0; i < 30000; ++i) adif += "<call:5>C" + std::to_string(10000 + i).substr(1) + "<time_on:4>1200<eor>\r\n";
    adif += "<call:4>K1AB<time_on:4>1200<name:11>99999999999<comment:99999999999>x<eor>\r\n";
    adif += "<call:4>W1AW<time_on:4>1200<eor>\r\n";
    write_file(backup, adif);
    RunResult r = replay("K1OP\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("Exception occurred.\n\nClassName: EConvertError\n"
                         "ErrorMsg: '99999999999' is not a valid integer value"),
              std::string::npos) << r.err;
    EXPECT_EQ(count_rows(log), 30000);
    EXPECT_NE(r.err.find("30000 rows added"), std::string::npos) << r.err;
}

TEST_F(QsoreplayHeadless, MissingFilesEndTheRunWithAMessage) {
    // No log at all: the engine's error names it, and nothing is created.
    write_file(backup, "<call:1>X<time_on:4>1200<eor>");
    RunResult r = replay("K1OP\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(log), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(log));
    // A log but no backup file.
    fs::remove(backup);
    create_log(log);
    r = replay("K1OP\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("No backup file at " + backup), std::string::npos) << r.err;
    EXPECT_EQ(count_rows(log), 0);
}

TEST_F(QsoreplayHeadless, LockedLogIsReportedAndNothingChanges) {
    create_log(log);
    write_file(backup, "<call:1>X<time_on:4>1200<eor>");
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(log.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    RunResult r = replay("K1OP\n");
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(log), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("locked"), std::string::npos) << r.err;
    EXPECT_EQ(count_rows(log), 0);
}

TEST_F(QsoreplayHeadless, RelativeDirectoryIsResolvedOnce) {
    fs::create_directory(dir.path() / "data");
    create_log(dir.file("data/Contacts.DB"));
    write_file(dir.file("data/SysBackup.adi"), "<call:1>X<time_on:4>1200<eor>");
    RunOptions o;
    o.cwd = dir.path().string();
    o.args = {"data"};
    RunResult r = replay("K1OP\n", o);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(count_rows(dir.file("data/Contacts.DB")), 1);
}

TEST_F(QsoreplayHeadless, NoArgumentPrintsUsage) {
    RunOptions o;
    o.args = {};
    RunResult r = run(bin("qsoreplay"), o);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("usage: qsoreplay"), std::string::npos);
}

TEST_F(QsoreplayHeadless, BackupRestoresToTheSameRows) {
    // What qsokeep writes, qsoreplay reads back: every row the same, in
    // Date, Time, Callsign order, apart from what the format itself changes
    // (trimmed values, abbreviated modes, lower-case bands).
    create_log(log);
    std::vector<ContactRow> rows;
    for (int i = 0; i < 50; ++i) {
        ContactRow r;
        for (int c = 0; c < kColumnCount; ++c)
            r.values[static_cast<std::size_t>(c)] = std::string(kFields[static_cast<std::size_t>(c)].column_name) + std::to_string(i);
        r[Column::Date] = "2024/01/" + std::to_string(10 + i % 20);
        r[Column::Time] = "12:" + std::to_string(10 + i) + ":00";
        r[Column::Band] = "20m";
        r[Column::Mode] = i % 2 ? "SSB" : "PKT";
        r[Column::Name] = "J\xf6rg <3 times: QSL via <bureau>";
        r[Column::Remarks] = "a<b>:c < d";
        r[Column::Address] = i % 5 ? "1 Main St" : "12 Main St.\r\nChicago\r\nUSA";
        r[Column::Operator] = i % 3 ? "W1OP" : "";
        rows.push_back(r);
    }
    insert_rows(log, rows);
    RunOptions keep;
    keep.args = {dir.path().string()};
    ASSERT_EQ(run(bin("qsokeep"), keep).exit_code, 0);
    const std::string restored_log = dir.file("restored/Contacts.DB");
    fs::create_directory(dir.path() / "restored");
    create_log(restored_log);
    fs::copy_file(backup, dir.file("restored/SysBackup.adi"));
    RunOptions o;
    o.args = {dir.file("restored")};
    RunResult r = replay("k1op\n", o);
    ASSERT_EQ(r.exit_code, 0) << r.err;

    std::sort(rows.begin(), rows.end(), [](const ContactRow& a, const ContactRow& b) {
        return std::tie(a[Column::Date], a[Column::Time], a[Column::Callsign]) <
               std::tie(b[Column::Date], b[Column::Time], b[Column::Callsign]);
    });
    for (ContactRow& row : rows)
        if (row[Column::Operator].empty()) row[Column::Operator] = "K1OP";
    EXPECT_EQ(read_rows(restored_log), rows);
}

}  // namespace
}  // namespace qso::test
