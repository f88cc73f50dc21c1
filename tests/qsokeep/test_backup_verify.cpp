// qsokeep --verify in this process: a new backup that does not read back as
// the log holds its contacts is caught before it replaces the old one, and
// the report names the row, the column and both values; a backup of hostile
// values reads back clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "common/run_view.h"
#include "adif/field_table.h"
#include "platform/directories.h"
#include "qsokeep/backup_run.h"
#include "tests/support/contact_log.h"
#include "tests/support/temp_dir.h"

namespace qso {
namespace {

namespace fs = std::filesystem;

struct RecordingView : RunView {
    std::vector<std::string> shown;
    std::vector<std::string> notes;
    void show_message(std::string_view text) override { shown.emplace_back(text); }
    void show_error(std::string_view text) override { shown.emplace_back(text); }
    void note(std::string_view text) override { notes.emplace_back(text); }
    void close_window() override {}
};

// Replaces the first `from` in the bytes written with `to` (same length), as
// a faulty writer or disk would; the rest of the file is left alone.
std::function<void(std::string&, std::uint64_t)> replacing(std::string from, std::string to) {
    return [from, to, done = false](std::string& bytes, std::uint64_t) mutable {
        if (done) return;
        const std::size_t at = bytes.find(from);
        if (at == std::string::npos) return;
        bytes.replace(at, from.size(), to);
        done = true;
    };
}

class BackupVerify : public ::testing::Test {
protected:
    void TearDown() override { platform::change_directory(start_); }

    RunOutcome back_up(RecordingView& view, BackupOptions options) {
        BackupRun run(dir.path().string(), start_, view, std::move(options));
        return run.run();
    }

    std::string start_ = platform::current_directory();
    test::TempDir dir{"verify"};
    std::string log = dir.file("Contacts.DB");
    std::string backup = dir.file("SysBackup.adi");
};

struct Tampering {
    const char* name;
    std::string from, to;  // bytes of the file as written, and what they become
    std::string named;     // what the report must say
};

void PrintTo(const Tampering& t, std::ostream* os) { *os << t.name; }

class BackupVerifyCatches : public BackupVerify, public ::testing::WithParamInterface<Tampering> {};

TEST_P(BackupVerifyCatches, KeepsTheOldBackupAndNamesTheDifference) {
    const Tampering& t = GetParam();
    test::create_log(log);
    test::insert_rows(log, {test::make_row({{Column::Date, "2024/03/01"}, {Column::Time, "14:30:00"},
                                            {Column::Callsign, "DL1ABC"}, {Column::Name, "Anna"}})});
    RecordingView first;
    ASSERT_EQ(back_up(first, {.verify = true, .on_write = {}}), RunOutcome::Completed);
    const std::string old = test::read_file(backup);

    test::insert_rows(log, {test::make_row({{Column::Date, "2024/03/02"}, {Column::Time, "08:00:00"},
                                            {Column::Callsign, "G4XYZ"}, {Column::Name, "Jones"},
                                            {Column::Address, "1 High St\r\nLeeds"}})});
    RecordingView view;
    EXPECT_EQ(back_up(view, {.verify = true, .on_write = replacing(t.from, t.to)}), RunOutcome::Failed);
    EXPECT_EQ(test::read_file(backup), old);
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_NE(view.shown[0].find(" was left as it was."), std::string::npos) << view.shown[0];
    EXPECT_NE(view.shown[0].find(t.named), std::string::npos) << view.shown[0];
    // Nothing but the log and the old backup remains.
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir.path())) files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Contacts.DB", "SysBackup.adi"}));

    // The same fault without --verify goes unnoticed: it is the check that
    // catches it.
    RecordingView unchecked;
    EXPECT_EQ(back_up(unchecked, {.verify = false, .on_write = replacing(t.from, t.to)}), RunOutcome::Completed);
    EXPECT_NE(test::read_file(backup), old);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BackupVerifyCatches,
    ::testing::Values(
        Tampering{"letter", "Jones", "Jonas", "Row 2, column Name: the log has \"Jones\", the backup gives \"Jonas\"."},
        Tampering{"time_digit", "<time_on:6>080000", "<time_on:6>081000",
                  "Row 2, column Time: the log has \"08:00:00\", the backup gives \"08:10:00\"."},
        Tampering{"shorter_length", "<name:5>Jones", "<name:3>Jones",
                  "Row 2, column Name: the log has \"Jones\", the backup gives \"Jon\"."},
        Tampering{"dropped_byte", "<name:5>Jones", "<name:5>J\tnes",
                  "Row 2, column Name: the log has \"Jones\", the backup gives \"Jnes\"."},
        Tampering{"line_break", "St\r\r\nLeeds", "St  \nLeeds",
                  "Row 2, column Address: the log has \"1 High St\\x0D\\x0ALeeds\", the backup gives \"1 High St  \\x0ALeeds\"."},
        Tampering{"record_lost", "<eor>\r\n<qso_date:8>20240302", "<EOX>\r\n<qso_date:8>20240302",
                  "The new backup: it reads back as 1 record for 2 rows of the log."},
        Tampering{"first_row", "<call:6>DL1ABC", "<call:6>DL1ABD",
                  "Row 1, column Callsign: the log has \"DL1ABC\", the backup gives \"DL1ABD\"."}),
    [](const ::testing::TestParamInfo<Tampering>& info) { return std::string(info.param.name); });

// A change of the file that a restore cannot see (the address clean-up
// shrinks a run of line feeds) is no difference: the check compares what a
// restore would store.
TEST_F(BackupVerify, ChangeARestoreCannotSeeIsNoDifference) {
    test::create_log(log);
    test::insert_rows(log, {test::make_row({{Column::Date, "2024/03/02"}, {Column::Time, "08:00:00"},
                                            {Column::Callsign, "G4XYZ"}, {Column::Address, "1 High St\r\nLeeds"}})});
    RecordingView view;
    EXPECT_EQ(back_up(view, {.verify = true, .on_write = replacing("St\r\r\nLeeds", "St\r\n\nLeeds")}),
              RunOutcome::Completed);
    EXPECT_TRUE(view.shown.empty()) << view.shown.front();
    EXPECT_NE(test::read_file(backup).find("St\r\n\nLeeds"), std::string::npos);
}

// Hostile text: every byte value, tag text, line breaks of every kind.
std::string hostile(std::mt19937& rng) {
    static const std::vector<std::string> pieces = {"<eor>", "<EOR>", "<eoh>", "<call:4>W1AW", "<time_on:6>", "<",
                                                    ">", ":", "/", "\r\n", "\n", "\r", "\r\r\n", "\t", " ",
                                                    "\x7f", std::string(1, '\0'), "PACKET", "amtor", "K1AB", "0930"};
    std::string s;
    for (int n = static_cast<int>(rng() % 7); n > 0; --n) {
        if (rng() % 3 == 0) {
            s.push_back(static_cast<char>(rng() % 256));
        } else {
            s += pieces[rng() % pieces.size()];
        }
    }
    return s;
}

TEST_F(BackupVerify, HostileRowsReadBackClean) {
    std::mt19937 rng(20261215);
    std::vector<ContactRow> rows;
    for (int n = 0; n < 1500; ++n) {
        ContactRow row;
        for (const adif::Field& f : adif::kFields) row[f.column] = hostile(rng);
        // Some rows in the log's own forms, so that most are kept.
        if (n % 2 == 0) {
            row[Column::Date] = "2024/01/" + std::to_string(10 + n % 18);
            row[Column::Time] = "12:" + std::to_string(10 + n % 50) + ":00";
        }
        rows.push_back(std::move(row));
    }
    test::create_log(log);
    test::insert_rows(log, rows);
    RecordingView plain;
    ASSERT_EQ(back_up(plain, {.verify = false, .on_write = {}}), RunOutcome::Completed);
    const std::string unchecked = test::read_file(backup);

    RecordingView view;
    EXPECT_EQ(back_up(view, {.verify = true, .on_write = {}}), RunOutcome::Completed);
    EXPECT_TRUE(view.shown.empty()) << view.shown.front();
    // The check changes nothing of the backup or of what the run says.
    EXPECT_EQ(test::read_file(backup), unchecked);
    EXPECT_EQ(view.notes, plain.notes);
}

TEST_F(BackupVerify, ShortLayoutAndEmptyLogReadBackClean) {
    test::create_log_with_columns(log, kShortLayoutColumns);
    RecordingView empty;
    EXPECT_EQ(back_up(empty, {.verify = true, .on_write = {}}), RunOutcome::Completed);
    EXPECT_TRUE(empty.shown.empty()) << empty.shown.front();
    EXPECT_EQ(test::read_file(backup), "");

    std::mt19937 rng(17);
    std::vector<ContactRow> rows(300);
    for (ContactRow& row : rows) {
        for (const adif::Field& f : adif::kFields) row[f.column] = hostile(rng);
    }
    test::insert_rows(log, rows);
    RecordingView view;
    EXPECT_EQ(back_up(view, {.verify = true, .on_write = {}}), RunOutcome::Completed);
    EXPECT_TRUE(view.shown.empty()) << view.shown.front();
}

}  // namespace
}  // namespace qso
