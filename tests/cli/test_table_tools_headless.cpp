// What qsokeep and qsoreplay do alike when run without a display: each case
// once, run for both tools. A tool's row says how to start it and what a
// run that did its work leaves behind.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/filehelpers/file_tree.h"
#include "tests/support/data_dir_run.h"
#include "tests/support/contact_log.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

namespace fs = std::filesystem;

// A backup neither tool would write: a run that rewrites it shows.
constexpr const char* kOldBackup = "<call:4>W1AW<time_on:4>1200<eor>\r\n";

struct TableTool {
    std::string program;
    std::string input;  // standard input: qsoreplay's callsign line
    std::string usage;  // how its usage message begins
    // Checks what a run that did its work left in a data directory laid out
    // by lay_out: a one-row log and a one-record backup.
    std::function<void(const fs::path& data)> did_its_work;
};

void PrintTo(const TableTool& t, std::ostream* os) { *os << t.program; }

const std::vector<TableTool> kTools{
    {"qsokeep", "", "usage: qsokeep",
     [](const fs::path& data) {
         const std::string backup = read_file((data / "SysBackup.adi").string());
         EXPECT_NE(backup, kOldBackup);
         EXPECT_NE(backup.find("<call:4>K1AB"), std::string::npos) << backup;
     }},
    {"qsoreplay", "K1OP\n", "usage: qsoreplay",
     [](const fs::path& data) {
         const auto rows = read_rows((data / "Contacts.DB").string());
         ASSERT_EQ(rows.size(), 2u);
         EXPECT_EQ(rows[1][Column::Callsign], "W1AW");
         EXPECT_EQ(rows[1][Column::Operator], "K1OP");
     }},
};

class TableToolHeadless : public DataDirRun<::testing::TestWithParam<TableTool>> {
protected:
    TableToolHeadless() : DataDirRun("tabletool") {}

    // A log with one contact and a backup with another, in `data`.
    static void lay_out(const fs::path& data) {
        fs::create_directories(data);
        const std::string log = (data / "Contacts.DB").string();
        create_log(log);
        insert_rows(log, {make_row({{Column::Callsign, "K1AB"}, {Column::Time, "12:00:00"}})});
        write_file((data / "SysBackup.adi").string(), kOldBackup);
    }

    // The tool on `args` (the data directory when none are given), fed its
    // standard input.
    RunResult run_tool(std::vector<std::string> args = {}, RunOptions o = {}) {
        o.args = std::move(args);
        o.stdin_text = GetParam().input;
        return run_on_data_dir(GetParam().program, std::move(o));
    }
};

TEST_P(TableToolHeadless, LockedLogIsReportedAndNothingChanges) {
    lay_out(dir.path());
    const Tree before = read_tree(dir.path());
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(log.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const RunResult r = run_tool();
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(log), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("locked"), std::string::npos) << r.err;
    EXPECT_EQ(read_tree(dir.path()), before) << "neither the log nor the backup may change";
}

TEST_P(TableToolHeadless, MissingLogIsReportedAndNothingIsCreated) {
    lay_out(dir.path());
    fs::remove(log);
    const Tree before = read_tree(dir.path());
    const RunResult r = run_tool();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(log), std::string::npos) << r.err;
    EXPECT_EQ(read_tree(dir.path()), before) << "no log is created and the backup stays";
}

TEST_P(TableToolHeadless, RelativeDirectoryIsResolvedOnce) {
    lay_out(dir.path() / "data");
    RunOptions o;
    o.cwd = dir.path().string();
    const RunResult r = run_tool({"data"}, o);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    GetParam().did_its_work(dir.path() / "data");
}

TEST_P(TableToolHeadless, NoArgumentPrintsUsage) {
    lay_out(dir.path());
    const Tree before = read_tree(dir.path());
    RunOptions o;
    o.cwd = dir.path().string();
    o.args = {};
    o.stdin_text = GetParam().input;
    const RunResult r = run(bin(GetParam().program), o);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find(GetParam().usage), std::string::npos) << r.err;
    EXPECT_EQ(read_tree(dir.path()), before) << "the working directory is no data directory";
}

INSTANTIATE_TEST_SUITE_P(BothTools, TableToolHeadless, ::testing::ValuesIn(kTools),
                         [](const auto& info) { return info.param.program; });

}  // namespace
}  // namespace qso::test
