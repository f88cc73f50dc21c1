// qsokeep --verify run as a program without a display: a clean backup is
// the plain one, byte for byte; a backup whose bytes were changed on the way
// to the file is not put in place, the run names the row, the column and
// both values on standard error and exits with 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/contact_log.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

namespace fs = std::filesystem;

// `program` with `args`; QSO_TEST_CHANGE_BYTE set when `change_byte` is.
RunResult keep(const std::string& program, std::vector<std::string> args, std::string change_byte = {},
               std::optional<std::string> cwd = {}) {
    RunOptions o;
    o.args = std::move(args);
    o.cwd = std::move(cwd);
    if (!change_byte.empty()) o.env["QSO_TEST_CHANGE_BYTE"] = change_byte;
    return run(program, o);
}

class QsokeepVerify : public ::testing::Test {
protected:
    void SetUp() override {
        create_log(log);
        insert_rows(log, {make_row({{Column::Date, "2024/03/01"}, {Column::Time, "14:30:00"}, {Column::Callsign, "DL1ABC"},
                                    {Column::Name, "Anna"}, {Column::Remarks, "<eor> 5<>9: \t ok"}}),
                          make_row({{Column::Date, "2024/03/02"}, {Column::Time, "08:00"}, {Column::Callsign, "G4XYZ"},
                                    {Column::Name, "Jones"}, {Column::Address, "1 High St\r\nLeeds"}})});
    }

    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    TempDir dir{"qsokeep-verify"};
    std::string log = dir.file("Contacts.DB");
    std::string backup = dir.file("SysBackup.adi");
};

TEST_F(QsokeepVerify, CleanBackupIsThePlainOne) {
    RunResult plain = keep(bin("qsokeep"), {dir.path().string()});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    const std::string unchecked = read_file(backup);
    RunResult checked = keep(bin("qsokeep"), {"--verify", dir.path().string()});
    EXPECT_EQ(checked.exit_code, 0) << checked.err;
    EXPECT_EQ(checked.err, "");
    EXPECT_EQ(read_file(backup), unchecked);
    EXPECT_EQ(files(), (std::vector<std::string>{"Contacts.DB", "SysBackup.adi"}));
}

TEST_F(QsokeepVerify, ChangedByteKeepsTheOldBackupAndExitsWithOne) {
    RunResult first = keep(bin("qsokeep"), {"--verify", dir.path().string()});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    const std::string old = read_file(backup);
    insert_rows(log, {make_row({{Column::Date, "2024/03/03"}, {Column::Time, "09:15:00"}, {Column::Callsign, "K1AB"},
                                {Column::Name, "Smith"}})});
    // The new file's bytes are the old ones plus the new record: the 'm' of
    // Smith, flipped to 'l', lies at its place in the new file.
    RunResult plain = keep(bin("qsokeep"), {dir.path().string()});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    const std::string good = read_file(backup);
    const std::size_t at = good.find("<name:5>Smith") + 9;
    write_file(backup, old);

    RunResult r = keep(QSO_KEEP_TEST_HOOKS_BIN, {"--verify", dir.path().string()}, std::to_string(at));
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(read_file(backup), old);
    EXPECT_EQ(files(), (std::vector<std::string>{"Contacts.DB", "SysBackup.adi"}));
    EXPECT_EQ(r.err, "The new backup does not read back as the log holds its contacts; " + backup +
                         " was left as it was.\nRow 3, column Name: the log has \"Smith\", the backup gives "
                         "\"Slith\".\n1 row differs in all (rows in Date, Time, Callsign order, from 1).\n");

    // Without --verify the same program puts the changed file in place: the
    // check is what catches it.
    RunResult u = keep(QSO_KEEP_TEST_HOOKS_BIN, {dir.path().string()}, std::to_string(at));
    EXPECT_EQ(u.exit_code, 0) << u.err;
    EXPECT_NE(read_file(backup).find("<name:5>Slith"), std::string::npos);
}

TEST_F(QsokeepVerify, OptionAloneIsAUsageError) {
    RunResult r = keep(bin("qsokeep"), {"--verify"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("usage: qsokeep DATA_DIR"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(backup));
}

TEST_F(QsokeepVerify, DirectoryNamedLikeTheOptionIsReachable) {
    const fs::path odd = dir.path() / "--verify";
    fs::create_directory(odd);
    create_log((odd / "Contacts.DB").string());
    RunResult r = keep(bin("qsokeep"), {"--verify", "--verify"}, {}, dir.path().string());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::exists(odd / "SysBackup.adi"));
}

}  // namespace
}  // namespace qso::test
