// The backup and restore runs in this process, against a RunView that
// records what a window would show: the same on every system, with paths
// spelled by the system (one backslash on Windows).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qsokeep/backup_run.h"
#include "common/data_paths.h"
#include "common/run_view.h"
#include "platform/directories.h"
#include "platform/paths.h"
#include "qsoreplay/restore_run.h"
#include "tests/support/contact_log.h"
#include "tests/support/temp_dir.h"

namespace qso {
namespace {

namespace fs = std::filesystem;

// Stands in for a window: messages, errors and notes go into shown in call order, and close_window
// only sets closed, so a test can check what a person would have seen.
struct RecordingView : RunView {
    std::vector<std::string> shown;
    bool closed = false;
    // Messages and errors are stored alike, so a test can tell a box from a note but not a message
    // from an error.
    void show_message(std::string_view text) override { shown.emplace_back(text); }
    void show_error(std::string_view text) override { shown.emplace_back(text); }
    // The "note: " prefix marks texts that need no box, and the checks for missing files look for
    // it at the start of each entry.
    void note(std::string_view text) override { shown.emplace_back("note: " + std::string(text)); }
    void close_window() override { closed = true; }
};

// Copies the path's UTF-8 bytes into a std::string, so a path with non-ASCII letters reaches the
// runs as UTF-8 on every system.
std::string text(const fs::path& p) {
    const std::u8string u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

// A test may change the current directory (to try a relative data
// directory); it is put back after each.
class RunsWithView : public ::testing::Test {
protected:
    void TearDown() override { platform::change_directory(start_); }
    // Taken when the fixture is built, before the test body can change directory, and TearDown
    // goes back to it.
    std::string start_ = platform::current_directory();
    test::TempDir dir{"runs"};
};

TEST_F(RunsWithView, BackupThenRestoreThroughTheViewOnly) {
    // The directory name has non-ASCII letters and is built from UTF-8 bytes, so it is the same
    // name on every system.
    const fs::path keep = dir.path() / test::utf8_path("keep \xC3\xA9");
    const fs::path replay = dir.path() / "replay";
    fs::create_directories(keep);
    fs::create_directories(replay);
    const std::string log = text(keep / "Contacts.DB");
    test::create_log(log);
    // The first contact has tag-like text in Name and no Operator. The second has a time without
    // seconds and its own Operator, which the restore must keep.
    test::insert_rows(log, {test::make_row({{Column::Date, "2024/03/01"}, {Column::Time, "14:30:00"},
                                            {Column::Callsign, "DL1ABC"}, {Column::Name, "<eor> \xC3\xB6"}}),
                            test::make_row({{Column::Date, "2024/03/02"}, {Column::Time, "08:00"},
                                            {Column::Callsign, "G4XYZ"}, {Column::Operator, "M0OP"}})});
    RecordingView keep_view;
    // A relative data directory, resolved against the start directory once.
    platform::change_directory(text(dir.path()));
    // Only the directory's name is given, and it is resolved against the new current directory
    // passed as the base.
    BackupRun backup(text(keep.filename()), platform::current_directory(), keep_view);
    EXPECT_EQ(backup.run(), RunOutcome::Completed);
    // Every path is absolute once the run is made: the process's current
    // directory is left as it was.
    EXPECT_EQ(platform::current_directory(), text(dir.path()));
    // The message is streamed only when the check fails, so front() is reached only when shown is
    // not empty.
    EXPECT_TRUE(keep_view.shown.empty()) << keep_view.shown.front();
    EXPECT_TRUE(keep_view.closed);

    fs::copy_file(keep / "SysBackup.adi", replay / "SysBackup.adi");
    test::create_log(text(replay / "Contacts.DB"));
    RecordingView replay_view;
    // Restores from the copy into an empty log, with K1OP as the typed callsign and the start
    // directory as the base.
    RestoreRun restore(text(replay), start_, "K1OP", replay_view);
    EXPECT_EQ(restore.run(), RunOutcome::Completed);
    EXPECT_TRUE(replay_view.shown.empty()) << replay_view.shown.front();
    // The name is joined with the platform's separator, so on Windows one backslash stands before
    // SysBackup.adi.
    EXPECT_EQ(restore.AdifFileName(), text(replay) + platform::kPathSeparator + "SysBackup.adi");
    const std::vector<ContactRow> rows = test::read_rows(text(replay / "Contacts.DB"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][Column::Name], "<eor> \xC3\xB6");
    // The contact stored without an operator takes the typed callsign, while the one with M0OP
    // keeps its own.
    EXPECT_EQ(rows[0][Column::Operator], "K1OP");
    EXPECT_EQ(rows[1][Column::Operator], "M0OP");
}

TEST_F(RunsWithView, ReadOnlyBackupIsReportedWithTheSystemsPath) {
    const std::string log = dir.file("Contacts.DB");
    test::create_log(log);
    // Built by the same function the run uses, so the expected error text matches byte for byte.
    const std::string backup = data_file_path(text(dir.path()), kBackupFileName, start_);
    test::write_file(backup, "old");
    fs::permissions(test::utf8_path(backup), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    RecordingView view;
    BackupRun run(text(dir.path()), start_, view);
    EXPECT_EQ(run.run(), RunOutcome::Failed);
    // Exactly one text: the failure is shown once, spelling the path as the system does.
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(view.shown[0], "Unable to open " + backup);
    EXPECT_EQ(test::read_file(backup), "old");
}

TEST_F(RunsWithView, MissingFilesEndWithoutABox) {
    RecordingView keep_view;
    // The directory holds no log, so the backup fails.
    BackupRun backup(text(dir.path()), start_, keep_view);
    EXPECT_EQ(backup.run(), RunOutcome::Failed);
    // Each shown text must start with "note: ", meaning no box for a missing file; rfind at
    // position 0 checks only the start.
    for (const std::string& s : keep_view.shown) EXPECT_EQ(s.rfind("note: ", 0), 0u) << s;
    EXPECT_TRUE(keep_view.closed);

    // A log now exists but no backup file, so the restore has nothing to read, and its outcome is
    // not checked.
    test::create_log(dir.file("Contacts.DB"));
    RecordingView replay_view;
    RestoreRun restore(text(dir.path()), start_, "K1OP", replay_view);
    restore.run();
    for (const std::string& s : replay_view.shown) EXPECT_EQ(s.rfind("note: ", 0), 0u) << s;
    // Nothing was read, so the empty log stays empty.
    EXPECT_EQ(test::count_rows(dir.file("Contacts.DB")), 0);
}

}  // namespace
}  // namespace qso
