// qsokeep run as a program without a display, on real logs in temporary
// directories. What it shares with qsoreplay is tested for both in
// tests/cli/test_table_tools_headless.cpp.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/filehelpers/file_tree.h"
#include "adif/field_table.h"
#include "tests/support/contact_log.h"
#include "tests/support/data_dir_run.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

namespace fs = std::filesystem;

// Fixture for qsokeep runs on a temporary data directory; `dir`, `log` and `backup`, used by the
// tests below, come from DataDirRun, which this fixture sets up under the name "qsokeep".
class QsokeepHeadless : public DataDirRun<> {
protected:
    QsokeepHeadless() : DataDirRun("qsokeep") {}

    // Any args already set in `o` are replaced by `args`, while its other settings, such as env or
    // timeout, pass through unchanged to run().
    RunResult keep(const std::vector<std::string>& args, RunOptions o = {}) {
        o.args = args;
        return run(bin("qsokeep"), o);
    }
    // The argument-free form leaves the choice of arguments to run_on_data_dir, so tests using it
    // do not name the directory themselves.
    RunResult keep() { return run_on_data_dir("qsokeep"); }

    // Files in the directory other than the log and the backup.
    std::vector<std::string> strays() const {
        std::vector<std::string> out;
        // Names are compared exactly, so SysBackup.prev.adi and any "*.partial-*" file count as
        // strays; target.adi is excluded only for the symlink test, where it is placed on purpose.
        for (const auto& e : fs::directory_iterator(dir.path())) {
            auto n = e.path().filename().string();
            if (n != "Contacts.DB" && n != "SysBackup.adi" && n != "target.adi") out.push_back(n);
        }
        return out;
    }
};

TEST_F(QsokeepHeadless, WritesRowsInDateTimeCallsignOrder) {
    create_log(log);
    // Only the first row has a different date, so the expected order Z, A, A, B puts Z first; the
    // other three share date and time and are sorted by callsign.
    insert_rows(log, {make_row({{Column::Date, "2024/01/02"}, {Column::Time, "00:00:00"}, {Column::Callsign, "B"}}),
                      make_row({{Column::Date, "2024/01/01"}, {Column::Time, "23:59:59"}, {Column::Callsign, "Z"}}),
                      make_row({{Column::Date, "2024/01/02"}, {Column::Time, "00:00:00"}, {Column::Callsign, "A"}, {Column::Name, "first"}}),
                      make_row({{Column::Date, "2024/01/02"}, {Column::Time, "00:00:00"}, {Column::Callsign, "A"}, {Column::Name, "second"}})});
    RunResult r = keep();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string file = read_file(backup);
    std::vector<std::string> calls;
    // Each hit on the 8-character tag "<call:1>" is followed by its one-letter callsign at at + 8;
    // the search resumes one byte later, so every record is found.
    for (auto at = file.find("<call:1>"); at != std::string::npos; at = file.find("<call:1>", at + 1))
        calls.push_back(file.substr(at + 8, 1));
    EXPECT_EQ(calls, (std::vector<std::string>{"Z", "A", "A", "B"}));
    // Ties keep the order the rows were stored in.
    EXPECT_LT(file.find("<name:5>first"), file.find("<name:6>second"));
    // The first record, dated 2024/01/01, starts the file with its date stripped of slashes and
    // time_on right after it, so nothing comes before the first record.
    EXPECT_EQ(file.substr(0, 30), "<qso_date:8>20240101<time_on:6");
    // The final 7 bytes are the record terminator followed by CR LF.
    EXPECT_EQ(file.substr(file.size() - 7), "<eor>\r\n");
}

TEST_F(QsokeepHeadless, OneRowIsOneRecordAndTheFileEndsThere) {
    create_log(log);
    insert_rows(log, {make_row({{Column::Callsign, "K1AB"}, {Column::Address, "12 Main St.\r\nChicago"}})});
    ASSERT_EQ(keep().exit_code, 0);
    // All 22 fields appear in field-table order even when empty, as length 0. The stored address
    // "12 Main St.\r\nChicago" is 20 bytes; it is written as 21 because its line break comes out
    // as "\r\r\n", and the length counts the bytes as written.
    EXPECT_EQ(read_file(backup),
              "<qso_date:0><time_on:0><call:4>K1AB<name:0><rst_sent:0><rst_rcvd:0><mode:0><band:0>"
              "<dxcc:0><freq:0><qth:0><state:0><cnty:0><gridsquare:0><qsl_sent:0><qsl_rcvd:0>"
              "<comment:0><address:21>12 Main St.\r\r\nChicago<net:0><operator:0><qsl_via:0>"
              "<qsl_message:0><eor>\r\n");
}

TEST_F(QsokeepHeadless, EmptyTableGivesAnEmptyBackup) {
    create_log(log);
    // The stale content must be truncated: a table with no rows gives a zero-byte backup, not the
    // old file left in place.
    write_file(backup, "old backup");
    RunResult r = keep();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(backup), "");
}

TEST_F(QsokeepHeadless, ShortLayoutWritesSeventeenFields) {
    create_log_with_columns(log, 17);
    insert_rows(log, {make_row({{Column::Callsign, "K1AB"}, {Column::Remarks, "hi"}})});
    ASSERT_EQ(keep().exit_code, 0);
    const std::string file = read_file(backup);
    // "<comment:2>hi" (13 bytes) plus "<eor>\r\n" (7) is 20, so the 17-column record ends with the
    // Remarks value as its comment field.
    EXPECT_EQ(file.substr(file.size() - 20), "<comment:2>hi<eor>\r\n");
    EXPECT_EQ(file.find("<address:"), std::string::npos);
}

TEST_F(QsokeepHeadless, InvalidLayoutKeepsTheOldBackup) {
    // The 18-column layout must fail the same way whether or not it holds rows; the log is removed
    // first so that each pass builds a fresh table.
    for (bool with_rows : {true, false}) {
        SCOPED_TRACE(with_rows ? "with rows" : "empty");
        fs::remove(log);
        create_log_with_columns(log, 18);
        if (with_rows) insert_rows(log, {make_row({{Column::Callsign, "K1AB"}}), make_row({{Column::Callsign, "W1AW"}})});
        write_file(backup, "the old backup\r\n");
        RunResult r = keep();
        EXPECT_EQ(r.exit_code, 1);
        // The expected error text names the bad column count (18) and comes with exit code 1.
        EXPECT_NE(r.err.find("Exception occurred.\n\nClassName: EListError\nErrorMsg: List index out of bounds (18)"),
                  std::string::npos) << r.err;
        EXPECT_EQ(read_file(backup), "the old backup\r\n");
        // A failed run must leave no temporary file beside the backup.
        EXPECT_TRUE(strays().empty());
    }
}

TEST_F(QsokeepHeadless, ReadOnlyBackupIsNotTouched) {
    create_log(log);
    insert_rows(log, {make_row({{Column::Callsign, "K1AB"}})});
    write_file(backup, "kept");
    ::chmod(backup.c_str(), 0444);
    RunResult r = keep();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("Unable to open " + backup), std::string::npos) << r.err;
    EXPECT_EQ(read_file(backup), "kept");
    EXPECT_TRUE(strays().empty());
}

TEST_F(QsokeepHeadless, NotADatabaseIsReportedAndLeftUnchanged) {
    const std::string junk = "this is no database, just text\n";
    write_file(log, junk);
    RunResult r = keep();
    EXPECT_EQ(r.exit_code, 1);
    // The error message names the log path, the junk log stays byte for byte the same, and no
    // backup is created at all.
    EXPECT_NE(r.err.find(log), std::string::npos) << r.err;
    EXPECT_EQ(read_file(log), junk);
    EXPECT_FALSE(fs::exists(backup));
}

TEST_F(QsokeepHeadless, DirectoryWithTrailingSlash) {
    create_log(log);
    // The directory argument ends in "/"; the backup must still land at the usual path inside it.
    RunResult r = keep({dir.path().string() + "/"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::exists(backup));
}

TEST_F(QsokeepHeadless, UnreachableDisplayRunsHeadless) {
    // A DISPLAY left over in a cron job or an SSH session names no server
    // that answers: the backup must still run, without a window.
    create_log(log);
    insert_rows(log, {make_row({{Column::Callsign, "K1AB"}})});
    // ":987" is a display number with no server expected on the local machine; the ".invalid"
    // top-level domain is reserved and never resolves.
    for (const char* display : {":987", "nosuchhost.invalid:0"}) {
        SCOPED_TRACE(display);
        // The backup is removed before each round, so the check sees only what this round wrote.
        std::filesystem::remove(backup);
        RunOptions o;
        o.env["DISPLAY"] = display;
        RunResult r = keep({dir.path().string()}, o);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(read_file(backup).find("<call:4>K1AB"), std::string::npos);
    }
}

TEST_F(QsokeepHeadless, SymlinkedBackupIsReplacedAndItsTargetKept) {
    create_log(log);
    insert_rows(log, {make_row({{Column::Callsign, "K1AB"}})});
    write_file(dir.file("target.adi"), "target");
    // The backup path is made a symbolic link to target.adi.
    fs::create_symlink(dir.file("target.adi"), backup);
    ASSERT_EQ(keep().exit_code, 0);
    // The link itself is replaced by a regular file and its target keeps "target", so the new
    // backup is written to a new file rather than through the link.
    EXPECT_FALSE(fs::is_symlink(backup));
    EXPECT_EQ(read_file(dir.file("target.adi")), "target");
    EXPECT_NE(read_file(backup).find("<call:4>K1AB"), std::string::npos);
}

TEST_F(QsokeepHeadless, NewBackupKeepsThePermissionBitsOfTheOldOne) {
    create_log(log);
    write_file(backup, "old");
    ::chmod(backup.c_str(), 0600);
    ASSERT_EQ(keep().exit_code, 0);
    struct stat st {};
    ASSERT_EQ(::stat(backup.c_str(), &st), 0);
    // Masking with 07777 keeps the permission and special bits and drops the file-type bits from
    // st_mode.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(QsokeepHeadless, LeftoverFromAKilledRunIsRemoved) {
    create_log(log);
    // The name has the shape of a temporary file left by an interrupted run.
    write_file(dir.file("SysBackup.adi.partial-Ab12Cd"), "half a backup");
    ASSERT_EQ(keep().exit_code, 0);
    EXPECT_TRUE(strays().empty());
}

TEST_F(QsokeepHeadless, WriteFailureKeepsTheOldBackup) {
    create_log(log);
    // 200 rows with 100-byte remarks make a backup far larger than the 512-byte file-size limit
    // set below.
    std::vector<ContactRow> rows(200, make_row({{Column::Callsign, "K1AB"}, {Column::Remarks, std::string(100, 'x')}}));
    insert_rows(log, rows);
    write_file(backup, "the old backup");
    RunOptions o;
    // 1 block of 512 bytes; the program itself ignores SIGXFSZ.
    o.args = {"-c", "ulimit -f 1; exec \"$0\" \"$1\"", bin("qsokeep"), dir.path().string()};
    RunResult r = run("/bin/sh", o);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("Unable to write " + backup), std::string::npos) << r.err;
    // The failed write must leave the old backup intact and no partial file behind.
    EXPECT_EQ(read_file(backup), "the old backup");
    EXPECT_TRUE(strays().empty());
}

// A table whose columns stand in another order is backed up as if they
// stood in the usual one: the same bytes as from the shipped table.
TEST_F(QsokeepHeadless, ReorderedColumnsGiveTheSameBackup) {
    struct Case {
        const char* name;
        int layout;  // 22 or 17 columns of the field table
        // SQL that turns a copy of the usual table into the reordered one.
        std::string reshape;
    };
    // The field table's first `count` names, joined by ", ", in its order or reversed.
    const auto names = [](int count, bool reverse) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            if (i > 0) out += ", ";
            out += adif::kFields[static_cast<std::size_t>(reverse ? count - 1 - i : i)].column_name;
        }
        return out;
    };
    const std::string all = names(kColumnCount, false), reversed = names(kColumnCount, true);
    const std::string short_names = names(kShortLayoutColumns, false);
    // Rebuilds Contacts with `columns` and copies the rows over by name.
    const auto rebuild = [](const std::string& columns, const std::string& names) {
        return "ALTER TABLE Contacts RENAME TO Old; CREATE TABLE Contacts (" + columns + "); INSERT INTO Contacts (" +
               names + ") SELECT " + names + " FROM Old ORDER BY rowid; DROP TABLE Old;";
    };
    // The INSERT in the last case names all 17 short-layout columns, so the name dropped by rfind
    // must come back as the Remarks column placed right after the id.
    const std::vector<Case> cases{
        // What a database browser does when a column is dropped and added again.
        {"Remarks dropped and added again", kColumnCount,
         "ALTER TABLE Contacts ADD COLUMN Keep TEXT; UPDATE Contacts SET Keep = Remarks;"
         "ALTER TABLE Contacts DROP COLUMN Remarks; ALTER TABLE Contacts ADD COLUMN Remarks TEXT;"
         "UPDATE Contacts SET Remarks = Keep; ALTER TABLE Contacts DROP COLUMN Keep;"},
        {"id column in front", kColumnCount, rebuild("id INTEGER PRIMARY KEY, " + all, all)},
        {"reversed", kColumnCount, rebuild(reversed, all)},
        {"short layout with an id in front", kShortLayoutColumns,
         rebuild("id INTEGER PRIMARY KEY, Remarks, " + short_names.substr(0, short_names.rfind(", ")), short_names)},
    };
    // Values over every byte value, blanks around them, a multi-line address
    // and a mode the mode table shortens.
    std::vector<ContactRow> rows;
    // Each value is " NAME " plus 12 bytes from (p*12 + k + n*85) % 256, then "x ". For row n = 0,
    // p = 0 these are bytes 0 to 11; the 22 columns span 264 steps, so each row contains every
    // byte value, NUL included.
    for (int n = 0; n < 3; ++n) {
        ContactRow row;
        for (int p = 0; p < kColumnCount; ++p) {
            std::string& v = row.values[static_cast<std::size_t>(p)];
            v.append(" ").append(adif::kFields[static_cast<std::size_t>(p)].column_name).append(" ");
            for (int k = 0; k < 12; ++k) v.push_back(static_cast<char>((p * 12 + k + n * 85) % 256));
            v.append("x ");
        }
        // Dates run 2024/03/03, 03/02, 03/01 for n = 0, 1, 2, so the sorted backup lists the rows
        // in reverse of insertion order.
        row[Column::Date] = "2024/03/0" + std::to_string(3 - n);
        row[Column::Time] = "12:00:0" + std::to_string(n);
        row[Column::Mode] = n == 0 ? "PACKET" : " clover ";
        row[Column::Address] = "12 Main St.\r\nChicago";
        rows.push_back(row);
    }
    // For each case: back up the usual table, reshape it, back it up again; the two backups must
    // match byte for byte.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log);
        fs::remove(backup);
        create_log_with_columns(log, c.layout);
        insert_rows(log, rows);
        ASSERT_EQ(keep().exit_code, 0);
        const std::string expected = read_file(backup);
        // The first backup must contain records; otherwise two empty backups would match without
        // testing anything.
        ASSERT_NE(expected.find("<call:"), std::string::npos);

        exec_sql(log, c.reshape);
        // ASSERT_NE checks that the reshape really changed the column order that SQLite reports,
        // ordered by cid.
        ASSERT_NE(query_value(log, "SELECT group_concat(name, ', ') FROM "
                                   "(SELECT name FROM pragma_table_info('Contacts') ORDER BY cid)"),
                  c.layout == kColumnCount ? all : short_names);
        RunResult r = keep();
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(read_file(backup), expected);
    }
}

TEST_F(QsokeepHeadless, LogThatIsNoRegularFileIsReportedWithoutWaiting) {
    // Opening a named pipe blocks until a writer appears, and /dev/zero reads without end; either
    // could hang a program that opens or reads the log before checking what kind of file it is.
    for (const char* kind : {"named pipe", "link to a device"}) {
        SCOPED_TRACE(kind);
        fs::remove(log);
        if (std::string(kind) == "named pipe") ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0);
        else fs::create_symlink("/dev/zero", log);
        write_file(backup, "the old backup");
        RunOptions o;
        // The 20-second timeout turns a hang into a failed check on timed_out instead of a stuck
        // test.
        o.timeout_seconds = 20;
        RunResult r = keep({dir.path().string()}, o);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(log + ": not a regular file"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(backup), "the old backup");
    }
}

// Rows K1 .. Kn, one a minute.
std::vector<ContactRow> numbered_contacts(int n) {
    std::vector<ContactRow> rows;
    for (int i = 1; i <= n; ++i) {
        char time[24];
        std::snprintf(time, sizeof time, "12:%02d:00", i);
        std::string call = "K";
        call += std::to_string(i);
        rows.push_back(make_row({{Column::Date, "2024/01/01"}, {Column::Time, time}, {Column::Callsign, call}}));
    }
    return rows;
}

// A backup with fewer contacts than the one it replaces keeps that one as
// SysBackup.prev.adi; a log that grew or stayed changes nothing.
TEST_F(QsokeepHeadless, SmallerBackupKeepsTheOneItReplaces) {
    const std::string previous = dir.file("SysBackup.prev.adi");
    struct Case {
        const char* name;
        int before;                    // contacts in the old backup (-1: foreign text below)
        int now;                       // contacts in the log now
        const char* older_previous;    // an older SysBackup.prev.adi, or nullptr
        bool kept;
        const char* note;              // what standard error says
    };
    // In the foreign-file case, records end in "<EOR>" and "<Eor>" and are counted regardless of
    // case, giving 2; the "<EOH>" header is not a record. The case with no records has 0 before
    // and 0 now, which is not fewer, so nothing is kept.
    const std::vector<Case> cases{
        {"log emptied", 3, 0, nullptr, true,
         "The new backup holds 0 contacts, fewer than the 3 of the one it replaces. That one is kept as "},
        {"log shrank", 3, 2, nullptr, true, "fewer than the 3 of the one it replaces"},
        {"older previous backup replaced", 3, 1, "an older previous backup", true, "fewer than the 3"},
        {"log grew", 2, 3, "an older previous backup", false, nullptr},
        {"log stayed", 3, 3, nullptr, false, nullptr},
        {"another logger's file, capitals", -1, 1, nullptr, true, "fewer than the 2 of the one it replaces"},
        {"old file without records", 0, 0, nullptr, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log);
        fs::remove(backup);
        fs::remove(previous);
        create_log(log);
        std::string old;
        // A real backup of `before` rows is made first; then the table is emptied so it can be
        // refilled with `now` rows.
        if (c.before >= 0) {
            insert_rows(log, numbered_contacts(c.before));
            ASSERT_EQ(keep().exit_code, 0);
            old = read_file(backup);
            exec_sql(log, "DELETE FROM Contacts");
        } else {
            old = "Exported by another logger <EOH>\n<CALL:4>W1AW<QSO_DATE:8>20240101<TIME_ON:4>1200<EOR>\n"
                  "<call:4>K1AB<qso_date:8>20240101<time_on:4>1300<Eor>\n";
            write_file(backup, old);
        }
        ::chmod(backup.c_str(), 0640);
        if (c.older_previous) write_file(previous, c.older_previous);
        insert_rows(log, numbered_contacts(c.now));

        RunResult r = keep();
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::string fresh = read_file(backup);
        // Each record ends in a single "\n", and numbered rows hold no line breaks, so the newline
        // count equals the number of records.
        EXPECT_EQ(std::count(fresh.begin(), fresh.end(), '\n'), c.now);
        if (c.kept) {
            EXPECT_EQ(read_file(previous), old);
            struct stat st {};
            ASSERT_EQ(::stat(previous.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0640u) << "the kept backup keeps its permission bits";
            EXPECT_NE(r.err.find(c.note), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(previous), std::string::npos) << r.err;
        } else {
            // When the backup did not shrink, an existing older previous backup stays as it was
            // and none is created.
            EXPECT_EQ(fs::exists(previous), c.older_previous != nullptr);
            if (c.older_previous) {
                EXPECT_EQ(read_file(previous), c.older_previous);
            }
            EXPECT_EQ(r.err, "");
        }
        std::vector<std::string> left = strays();
        std::erase(left, "SysBackup.prev.adi");
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

// What a run killed while keeping the old backup leaves: a second link to
// the old backup under a temporary name, cleaned up by the next run.
TEST_F(QsokeepHeadless, LeftoverLinkOfAKilledRunIsRemoved) {
    create_log(log);
    insert_rows(log, numbered_contacts(2));
    ASSERT_EQ(keep().exit_code, 0);
    const std::string old = read_file(backup);
    // A hard link gives the old backup a second name, as an interrupted keep would leave it.
    ASSERT_EQ(::link(backup.c_str(), dir.file("SysBackup.prev.adi.partial-Zz09Aa").c_str()), 0);
    write_file(dir.file("SysBackup.prev.adi.partial-seven77"), "not ours");
    exec_sql(log, "DELETE FROM Contacts");
    RunResult r = keep();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(dir.file("SysBackup.prev.adi")), old);
    EXPECT_EQ(read_file(backup), "");
    // The temporary name with the six-character suffix Zz09Aa is removed, while "seven77" is left
    // in place along with the kept backup.
    EXPECT_EQ(strays(), (std::vector<std::string>{"SysBackup.prev.adi", "SysBackup.prev.adi.partial-seven77"}));
}

// A run stopped after the old backup got its second name and before the new
// one replaced it leaves SysBackup.adi and SysBackup.prev.adi as two names of
// one file; the next smaller backup must keep it and leave no third name.
TEST_F(QsokeepHeadless, PreviousBackupAlreadyLinkedToTheOldOne) {
    create_log(log);
    insert_rows(log, numbered_contacts(2));
    ASSERT_EQ(keep().exit_code, 0);
    const std::string old = read_file(backup);
    const std::string previous = dir.file("SysBackup.prev.adi");
    // SysBackup.adi and SysBackup.prev.adi now name one inode.
    ASSERT_EQ(::link(backup.c_str(), previous.c_str()), 0);
    exec_sql(log, "DELETE FROM Contacts WHERE Callsign = 'K2'");
    RunResult r = keep();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Deleting K2 makes the backup shrink from 2 to 1 record; if the new backup were written into
    // the shared inode, the previous backup would change as well.
    EXPECT_EQ(read_file(previous), old);
    EXPECT_NE(read_file(backup), old);
    EXPECT_EQ(strays(), std::vector<std::string>{"SysBackup.prev.adi"});
}

// A backup its owner cannot read cannot be counted: it is kept, to be safe.
TEST(QsokeepUnreadableBackup, IsKeptAsThePreviousOne) {
    // The test switches to another user, so it is skipped unless it runs as root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    TempDir d{"qsokeep"};
    const std::string log = d.file("Contacts.DB"), backup = d.file("SysBackup.adi");
    create_log(log);
    insert_rows(log, {make_row({{Column::Callsign, "K1AB"}, {Column::Time, "12:00"}})});
    const std::string old = "<call:2>K1<eor>\r\n";
    write_file(backup, old);
    // The directory, log and backup all go to the unprivileged id, so that user owns everything
    // the run touches.
    for (const std::string& p : {d.path().string(), log, backup}) {
        ASSERT_EQ(::chown(p.c_str(), kUnprivilegedId, kUnprivilegedId), 0);
    }
    // Mode 0200 is write-only, so the owner can replace the backup but cannot read it to count its
    // single record.
    ASSERT_EQ(::chmod(backup.c_str(), 0200), 0);
    RunOptions o;
    o.args = {d.path().string()};
    o.unprivileged = true;
    RunResult r = run(bin("qsokeep"), o);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "The new backup holds 1 contact; the one it replaces could not be read to count its contacts. "
                     "That one is kept as " + d.file("SysBackup.prev.adi") + ".\n");
    EXPECT_EQ(read_file(d.file("SysBackup.prev.adi")), old);
    EXPECT_NE(read_file(backup).find("<call:4>K1AB"), std::string::npos);
}

// Contacts a restore would leave out are backed up all the same, and counted
// on standard error.
TEST_F(QsokeepHeadless, ContactsARestoreWouldSkipAreCountedOnStandardError) {
    create_log(log);
    // Worked example: "  " counts as no callsign; "12:02:00.5" becomes "120200.5", 8 characters;
    // the empty row fails both checks; "12:03" becomes "1203", 4 characters, which passes. That
    // gives 2 without a callsign and 2 with a bad time, but only 3 contacts, because one row is in
    // both groups.
    insert_rows(log, {make_row({{Column::Callsign, "K1AB"}, {Column::Time, "12:00:00"}}),
                      make_row({{Column::Callsign, "  "}, {Column::Time, "12:01:00"}}),
                      make_row({{Column::Callsign, "W1AW"}, {Column::Time, "12:02:00.5"}}),
                      make_row({{Column::Callsign, ""}, {Column::Time, ""}}),
                      make_row({{Column::Callsign, "N0CALL"}, {Column::Time, "12:03"}})});
    RunResult r = keep();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err,
              "A restore of this backup would skip 3 contacts: 2 without a callsign, 2 whose time is not 4 or 6 "
              "characters long once its colons are removed. The backup holds them all.\n");
    const std::string file = read_file(backup);
    // All five rows are still written: five records, five newlines.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 5);
    EXPECT_NE(file.find("<call:4>W1AW"), std::string::npos);
}

// Wherever the backup file cannot be opened or replaced, the report is
// "Unable to open PATH", followed here by the reason; the old backup stays.
TEST(QsokeepUnableToOpen, ReportedWithThePathAndTheReason) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> arrange;
        std::string reason;  // what follows "Unable to open PATH: "
        bool unprivileged;   // run as nobody in a directory it may not write
    };
    const std::vector<Case> cases{
        {"backup is a directory", [](const TempDir& d) { fs::create_directories(d.path() / "SysBackup.adi" / "x"); },
         "Is a directory", false},
        {"read-only backup",
         [](const TempDir& d) {
             write_file(d.file("SysBackup.adi"), "kept");
             ::chmod(d.file("SysBackup.adi").c_str(), 0444);
         },
         "it is read-only", false},
        {"directory not writable", [](const TempDir& d) { write_file(d.file("SysBackup.adi"), "kept"); },
         "cannot create a file beside it: Permission denied", true},
        {"previous backup cannot be kept",
         [](const TempDir& d) {
             write_file(d.file("SysBackup.adi"), "<call:2>K1<eor>\r\n<call:2>K2<eor>\r\n");
             fs::create_directories(d.path() / "SysBackup.prev.adi" / "in the way");
         },
         "cannot keep it as " + std::string("{D}/SysBackup.prev.adi: Is a directory"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases that switch user are silently dropped when the test is not running as root.
        if (c.unprivileged && ::geteuid() != 0) continue;  // only root can switch to another user
        TempDir d{"qsokeep"};
        const std::string backup = d.file("SysBackup.adi");
        create_log(d.file("Contacts.DB"));
        insert_rows(d.file("Contacts.DB"), {make_row({{Column::Callsign, "K1AB"}, {Column::Time, "12:00"}})});
        ::chmod(d.path().c_str(), 0755);
        ::chmod(d.file("Contacts.DB").c_str(), 0644);
        c.arrange(d);
        const Tree before = read_tree(d.path());
        RunOptions o;
        o.args = {d.path().string()};
        o.unprivileged = c.unprivileged;
        RunResult r = run(bin("qsokeep"), o);
        EXPECT_EQ(r.exit_code, 1);
        std::string reason = c.reason;
        if (auto at = reason.find("{D}"); at != std::string::npos) reason.replace(at, 3, d.path().string());
        EXPECT_EQ(r.err, "Unable to open " + backup + ": " + reason + "\n");
        EXPECT_EQ(read_tree(d.path()), before) << "something changed";
    }
}

}  // namespace
}  // namespace qso::test
