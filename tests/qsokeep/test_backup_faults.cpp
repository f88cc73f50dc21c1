// qsokeep faults found by running it from the outside: tag text that made an
// unchanged log look smaller, a log left in the middle of a transaction, a
// read-only previous backup, tables with only some of the log's columns, and
// the messages for a log that cannot be reached.
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "adif/field_table.h"
#include "common/contact_fields.h"
#include "tests/reliability/fault_support.h"
#include "tests/support/contact_log.h"
#include "tests/support/paradox_writer.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary directory; `log`, `backup` and `previous` are the paths the
// tests expect qsokeep to read and write there, so they must match the names the program uses.
class BackupFaults : public ::testing::Test {
protected:
    TempDir dir{"backup-faults"};
    std::string log = dir.file("Contacts.DB");
    std::string backup = dir.file("SysBackup.adi");
    std::string previous = dir.file("SysBackup.prev.adi");

    // Runs the built qsokeep as a separate process on the directory, with a 60-second limit, so
    // exit codes and stderr are checked exactly as a user would see them.
    RunResult keep() {
        RunOptions o;
        o.args = {dir.path().string()};
        o.timeout_seconds = 60;
        return run(bin("qsokeep"), o);
    }

    // A log of `n` contacts; contact 0 has `remark` in Remarks.
    void make_log(int n, const std::string& remark) {
        create_log(log);
        std::vector<ContactRow> rows;
        for (int i = 0; i < n; ++i) {
            // The zero pad keeps the day two digits wide: i = 0 gives "2024/01/01", i = 9 gives
            // "2024/01/10".
            rows.push_back(make_row({{Column::Date, "2024/01/" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1)},
                                     {Column::Time, "10:00:00"},
                                     {Column::Callsign, "K" + std::to_string(i)},
                                     {Column::Remarks, i == 0 ? remark : "plain"}}));
        }
        insert_rows(log, rows);
    }
};

// Remarks that hold tag text a plain search for "<eor" would take for record
// ends, or that a reader might take for tags.
const std::vector<std::string> kTagTextRemarks = {
    "<eor>", "<EOR><eor>", "a<eor", "<call:4>K1AB<eor>", "x <eor>\r\n<qso_date:8>20240101<eor>", "<eoh>", "<eor",
};

// The first run writes the backup; the second run, on an unchanged log, must report nothing, leave
// no previous file and leave the backup byte for byte the same. A remark such as "<EOR><eor>"
// counted as record ends would make the old file look larger than the log and be reported as a
// shrink.
TEST_F(BackupFaults, TagTextInAValueNeverCountsAsAShrink) {
    for (const std::string& remark : kTagTextRemarks) {
        SCOPED_TRACE(remark);
        // Log and backup are removed for each remark so every case starts from an empty directory;
        // `previous` must never appear, so it is not removed.
        fs::remove(log);
        fs::remove(backup);
        make_log(4, remark);
        const RunResult first = keep();
        ASSERT_EQ(first.exit_code, 0) << first.err;
        const std::string written = read_file(backup);
        // The same log again: nothing to say, nothing kept.
        const RunResult second = keep();
        EXPECT_EQ(second.exit_code, 0) << second.err;
        EXPECT_EQ(second.err, "");
        EXPECT_FALSE(fs::exists(previous));
        EXPECT_EQ(read_file(backup), written);
    }
}

// Ten contacts are backed up, then seven are deleted, leaving K0, K1 and K2: the run must report 3
// against 10 and move the ten-contact file to `previous`. The next run compares 3 with 3, so it
// must not replace `previous` with the smaller backup.
TEST_F(BackupFaults, AfterARealLossThePreviousBackupKeepsTheFullerOne) {
    for (const std::string& remark : kTagTextRemarks) {
        SCOPED_TRACE(remark);
        // All three files go, so a `previous` left by the last remark cannot satisfy this one's
        // checks.
        for (const fs::path& p : {fs::path(log), fs::path(backup), fs::path(previous)}) fs::remove(p);
        make_log(10, remark);
        ASSERT_EQ(keep().exit_code, 0);
        const std::string ten = read_file(backup);

        // Seven contacts lost; the one with the remark stays.
        exec_sql(log, "DELETE FROM Contacts WHERE Callsign IN ('K3','K4','K5','K6','K7','K8','K9')");
        const RunResult loss = keep();
        EXPECT_EQ(loss.exit_code, 0) << loss.err;
        EXPECT_NE(loss.err.find("The new backup holds 3 contacts, fewer than the 10 of the one it replaces."),
                  std::string::npos)
            << loss.err;
        EXPECT_EQ(read_file(previous), ten);

        // The next ordinary night: the 10 contacts stay kept.
        const RunResult next = keep();
        EXPECT_EQ(next.exit_code, 0) << next.err;
        EXPECT_EQ(next.err, "");
        EXPECT_EQ(read_file(previous), ten);
    }
}

// What a program killed in the middle of writing the log leaves: its rollback
// journal beside the log, with the rows before the change in it.
void leave_unfinished_transaction(const std::string& log) {
    // The open transaction is left in a child process, which ends with _exit; that skips
    // destructors and exit handlers, so SQLite never rolls back or closes and the journal stays
    // beside the log.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        sqlite3* db = nullptr;
        // Exit codes 2 and 3 tell a failed open from a failed statement; the parent accepts only
        // 0.
        if (sqlite3_open(log.c_str(), &db) != SQLITE_OK) ::_exit(2);
        // A small cache makes the change spill into the file before the end.
        if (sqlite3_exec(db, "PRAGMA cache_size = 10; BEGIN; UPDATE Contacts SET Remarks = 'uncommitted';", nullptr,
                         nullptr, nullptr) != SQLITE_OK)
            ::_exit(3);
        ::_exit(0);  // no commit, no rollback, no close
    }
    // The parent waits for the child, then requires a clean exit and the journal file, or the
    // tests below would run on an ordinary log.
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(fs::exists(log + "-journal"));
}

// 3000 rows make the UPDATE of every row outgrow the 10-page cache, so changed pages reach the log
// file before the child exits.
TEST_F(BackupFaults, UnfinishedTransactionIsRolledBackAndTheCommittedContactsBackedUp) {
    create_log(log);
    add_numbered_rows(log, 1, 3000);
    leave_unfinished_transaction(log);

    const RunResult r = keep();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string file = read_file(backup);
    EXPECT_EQ(file.find("uncommitted"), std::string::npos);
    // "row 2999" is 8 bytes, hence the length 8 in the tag; finding it shows committed values were
    // backed up.
    EXPECT_NE(file.find("<comment:8>row 2999"), std::string::npos);
    // The log holds its committed rows, every one as it was.
    EXPECT_EQ(integrity(log), "ok");
    EXPECT_EQ(count_rows(log), 3000);
    // substr(Callsign, 2) drops the callsign's first letter, so a callsign such as K2999 must
    // carry "row 2999"; a count of 3000 means every row holds its committed remark.
    EXPECT_EQ(query_value(log, "SELECT count(*) FROM Contacts WHERE Remarks = 'row ' || substr(Callsign, 2)"), "3000");
}

// With the log read-only the rollback cannot be done. The run must fail with a plain explanation
// rather than SQLite's own message, and change neither log, journal nor old backup.
TEST_F(BackupFaults, UnfinishedTransactionThatCannotBeRolledBackIsExplained) {
    create_log(log);
    add_numbered_rows(log, 1, 3000);
    leave_unfinished_transaction(log);
    ::chmod(log.c_str(), 0444);
    // The bytes are taken after the chmod, as the run will find them.
    const std::string log_bytes = read_file(log);
    const std::string journal_bytes = read_file(log + "-journal");
    write_file(backup, "the old backup");

    const RunResult r = keep();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(log + ": a program stopped while writing this log and left an unfinished transaction in " +
                         log + "-journal."),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("(the log is read-only)"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("attempt to write a readonly database"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(log), log_bytes);
    EXPECT_EQ(read_file(log + "-journal"), journal_bytes);
    EXPECT_EQ(read_file(backup), "the old backup");
}

// `previous` is read-only and holds other content. With fewer or no contacts the fuller
// ten-contact backup has nowhere to go, so the run fails and keeps it; with as many or more,
// nothing needs keeping and the run succeeds.
TEST_F(BackupFaults, ReadOnlyPreviousBackupIsLeftAlone) {
    struct Case {
        const char* name;
        int contacts_now;  // in the log at the second run
        bool fails;        // the fuller backup cannot be kept anywhere
    };
    for (const Case& c : {Case{"fewer contacts", 3, true}, Case{"no contacts", 0, true},
                          Case{"as many", 10, false}, Case{"more", 12, false}}) {
        SCOPED_TRACE(c.name);
        for (const fs::path& p : {fs::path(log), fs::path(backup), fs::path(previous)}) fs::remove(p);
        make_log(10, "plain");
        ASSERT_EQ(keep().exit_code, 0);
        const std::string ten = read_file(backup);
        // Two records unlike the ten-contact backup, so any overwrite of `previous` shows.
        const std::string older = "<call:4>OLD1<eor>\r\n<call:4>OLD2<eor>\r\n";
        write_file(previous, older);
        ::chmod(previous.c_str(), 0444);

        fs::remove(log);
        make_log(c.contacts_now, "plain");
        const RunResult r = keep();
        EXPECT_EQ(read_file(previous), older);
        // Permissions must still be exactly 0444: the run neither rewrote nor re-moded the file.
        EXPECT_EQ(fs::status(previous).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        if (c.fails) {
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_NE(r.err.find(backup + " was left as it was: it holds 10 contacts, more than the " +
                                 std::to_string(c.contacts_now) + " of the new backup, and cannot be kept as " +
                                 previous + ", which is read-only."),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(read_file(backup), ten);
        } else {
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(r.err, "");
            const std::string file = read_file(backup);
            std::size_t records = 0;
            // Counts "<eor>" tags; every remark here is "plain", so no value adds a false match
            // and the count equals the contacts written.
            for (auto at = file.find("<eor>"); at != std::string::npos; at = file.find("<eor>", at + 1)) ++records;
            EXPECT_EQ(records, static_cast<std::size_t>(c.contacts_now));
        }
        // No temporary file or link is left behind.
        EXPECT_EQ(files_starting_with(dir.path().string(), "SysBackup.adi.").size(), 0u);
        EXPECT_EQ(files_starting_with(dir.path().string(), "SysBackup.prev.adi.").size(), 0u);
    }
}

// The log's 22 column names in the field table's order.
std::vector<std::string> log_names() {
    std::vector<std::string> out;
    for (const adif::Field& f : adif::kFields) out.emplace_back(f.column_name);
    return out;
}

TEST_F(BackupFaults, TableWithSomeOfTheNamesFailsNamingTheMissingOnes) {
    struct Case {
        const char* name;
        std::vector<std::string> columns;
        std::string missing;  // empty: backed up, by name
    };
    std::vector<std::string> all = log_names();
    std::vector<std::string> id_and_21 = {"id"};
    // "id" plus every name but the last; the expected report shows the last one is QSLMessage.
    id_and_21.insert(id_and_21.end(), all.begin(), all.end() - 1);
    // The expected report for this case names the four names that follow the short layout's
    // columns.
    std::vector<std::string> short_and_operator(all.begin(), all.begin() + kShortLayoutColumns);
    short_and_operator.push_back("Operator");
    std::vector<std::string> short_and_others = {"id"};
    short_and_others.insert(short_and_others.end(), all.begin(), all.begin() + kShortLayoutColumns);
    short_and_others.push_back("Notes");
    std::vector<std::string> no_callsign = all;
    // Index 2 in field-table order is Callsign, as the expected report shows.
    no_callsign.erase(no_callsign.begin() + 2);
    // An empty `missing` means success: columns are found by name, so the extra "id" and "Notes"
    // must not matter.
    const std::vector<Case> cases{
        {"id and 21 of the 22 names", id_and_21, "QSLMessage"},
        {"the 17 short names and Operator", short_and_operator, "Address, NetName, QSLInfo, QSLMessage"},
        {"22 names less Callsign", no_callsign, "Callsign"},
        {"three names and an id", {"id", "Callsign", "Date", "Time"},
         "Frequency, Mode, Band, DXCC, His_RST, My_RST, Name, City, County, Grid, State, QSL_S, QSL_R, Remarks"},
        {"the 17 short names between others", short_and_others, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log);
        std::string create = "CREATE TABLE Contacts (";
        std::string insert = "INSERT INTO Contacts VALUES (";
        for (std::size_t i = 0; i < c.columns.size(); ++i) {
            // Quoting lets any name, "id" included, be created as a column.
            create += (i ? ", \"" : "\"") + c.columns[i] + "\" TEXT";
            // Each value names its column, so a value under another tag shows.
            insert += (i ? ", '" : "'") + c.columns[i] + "-value'";
        }
        exec_sql(log, create + "); " + insert + ");");
        write_file(backup, "the old backup");
        const RunResult r = keep();
        if (c.missing.empty()) {
            EXPECT_EQ(r.exit_code, 0) << r.err;
            const std::string file = read_file(backup);
            // Callsign followed straight by Name, and Remarks written as the comment tag, show
            // values were taken by column name, not by position.
            EXPECT_NE(file.find("<call:14>Callsign-value<name:10>Name-value"), std::string::npos) << file;
            EXPECT_NE(file.find("<comment:13>Remarks-value<eor>"), std::string::npos) << file;
            continue;
        }
        EXPECT_EQ(r.exit_code, 1);
        // The trailing ". " proves the list of missing names ends where expected.
        EXPECT_NE(r.err.find("Columns missing from the contact table: " + c.missing + ". "), std::string::npos)
            << r.err;
        EXPECT_EQ(read_file(backup), "the old backup");
    }
}

// A link to itself makes every lookup of the log fail with ELOOP; stderr must be exactly that
// error, not a report that the log is missing.
TEST_F(BackupFaults, LogThatCannotBeReachedIsNotCalledMissing) {
    // A loop of links: the log is there, but no name leads to it.
    fs::create_symlink("Contacts.DB", log);
    write_file(backup, "the old backup");
    const RunResult r = keep();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, log + ": " + std::strerror(ELOOP) + "\n");
    EXPECT_EQ(read_file(backup), "the old backup");
}

TEST(BackupFaultsUnprivileged, DataDirectoryThatMayNotBeSearchedIsNotCalledMissing) {
    // Denying a search needs a second user, so the test is skipped unless it runs as root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    TempDir dir("backup-search");
    // The outer directory is opened to everyone so the other user can reach `data`; only `data`
    // then denies entry.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
    const fs::path data = dir.path() / "data";
    fs::create_directory(data);
    create_log((data / "Contacts.DB").string());
    fs::permissions(data, fs::perms::owner_all);  // others may not enter
    RunOptions o;
    o.args = {data.string()};
    o.unprivileged = true;
    const RunResult r = run(bin("qsokeep"), o);
    EXPECT_EQ(r.exit_code, 1);
    // The log exists but cannot be reached, so the expected error is EACCES on its path.
    EXPECT_EQ(r.err, (data / "Contacts.DB").string() + ": " + std::strerror(EACCES) + "\n");
}

TEST_F(BackupFaults, ParadoxTableWithADamagedHeaderIsCalledSo) {
    px::TableLayout layout;
    layout.fields = px::log_fields();
    struct Case {
        const char* name;
        std::function<void(std::string&)> damage;
    };
    // Each case damages a single byte of a valid header.
    const std::vector<Case> cases{
        {"field type", [](std::string& db) { db[0x78] = '\x7f'; }},
        {"field count", [](std::string& db) { db[0x21] = 0; }},
        {"file type", [](std::string& db) { db[4] = 0x5A; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        px::Files f = px::make_table(layout, {});
        c.damage(f.db);
        write_file(log, f.db);
        // The memo file is written next to the table, so only the damaged header can fail the run.
        write_file(dir.file("Contacts.MB"), f.mb);
        write_file(backup, "the old backup");
        const RunResult r = keep();
        EXPECT_EQ(r.exit_code, 1);
        // The run must name the table as damaged Paradox, not report it as something that is not a
        // database.
        EXPECT_NE(r.err.find(log + ": damaged Paradox table"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("not a database"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(backup), "the old backup");
    }
}

TEST_F(BackupFaults, BackupReplacingALinkToADeviceIsNotWritableByOthers) {
    make_log(2, "plain");
    // The backup name is a link to a device; a run writing through it would send the backup to
    // /dev/null.
    fs::create_symlink("/dev/null", backup);
    const RunResult r = keep();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_FALSE(fs::is_symlink(backup));
    struct stat st {};
    ASSERT_EQ(::stat(backup.c_str(), &st), 0);
    // After the run the name must be a regular file, with no write access for others.
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0002, 0u) << std::oct << st.st_mode;
    // umask can only be read by setting it, so it is set to 0 and put back at once. With a umask
    // of 022 the expected mode is 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~[] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }());
}

}  // namespace
}  // namespace qso::test
