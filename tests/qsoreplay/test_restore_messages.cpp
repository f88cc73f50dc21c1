// What qsoreplay says, without a display, when its backup file is no file it
// can read (a named pipe, a device, a directory, a loop of links), and the
// summary that sums up a read.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/contact_log.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

namespace fs = std::filesystem;

// Runs the qsoreplay binary with no display on a temporary directory, with K1OP on stdin standing
// in for the typed callsign; log and backup are the two paths the program uses in that directory.
class RestoreMessages : public ::testing::Test {
protected:
    TempDir dir{"restore-messages"};
    std::string log = dir.file("Contacts.DB");
    std::string backup = dir.file("SysBackup.adi");

    // The timeout bounds each run; the unreadable-backup cases pass 20 so a program stuck on a
    // pipe or device ends as timed_out instead of hanging.
    RunResult replay(int timeout_seconds = 60) {
        RunOptions o;
        o.args = {dir.path().string()};
        o.stdin_text = "K1OP\n";
        o.timeout_seconds = timeout_seconds;
        return run(bin("qsoreplay"), o);
    }
};

// Each unreadable kind gives exit code 1 and one stderr line with the path and reason, and leaves
// the log untouched; the pipe and both device links are refused as not regular files, while the
// directory and the self-link report the system's text for EISDIR and ELOOP.
TEST_F(RestoreMessages, BackupFileThatCannotBeReadIsNamedWithTheReason) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"a named pipe without a writer", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
         "not a regular file"},
        {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file"},
        {"a link to /dev/null", [](const std::string& p) { fs::create_symlink("/dev/null", p); }, "not a regular file"},
        {"a directory", [](const std::string& p) { fs::create_directory(p); }, std::strerror(EISDIR)},
        {"a loop of links", [](const std::string& p) { fs::create_symlink("SysBackup.adi", p); },
         std::strerror(ELOOP)},
    };
    // remove_all is used because an earlier case may have left a directory at the backup's path.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(log);
        fs::remove_all(backup);
        // A fresh log per case, so log_bytes is the state this run must leave as it found it.
        create_log(log);
        c.make(backup);
        const std::string log_bytes = read_file(log);
        const RunResult r = replay(20);
        // A run that blocked on the backup would time out; the ASSERT stops the case before its
        // other checks.
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 1);
        // The window's text, then where and why; no summary of a read that
        // never happened.
        EXPECT_EQ(r.err, "Unable to open ADIF file. " + backup + ": " + c.reason + "\n");
        EXPECT_EQ(read_file(log), log_bytes);
    }
}

// No backup file gives exit code 1 and its own sentence with the expected path.
TEST_F(RestoreMessages, NothingReadIsNotSummedUp) {
    create_log(log);
    const RunResult missing = replay();
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.err, "No backup file at " + backup + "; nothing was restored.\n");

    // The log is then made read-only (0444), so the run fails; no "Read " anywhere means no
    // summary line was printed.
    write_file(backup, "<call:4>K1AB<time_on:4>1200<eor>\r\n");
    ::chmod(log.c_str(), 0444);
    const RunResult read_only = replay();
    EXPECT_EQ(read_only.exit_code, 1);
    EXPECT_EQ(read_only.err.find("Read "), std::string::npos) << read_only.err;
}

// A unique index on Callsign makes the second record with callsign A fail and stop the run, so the
// summary counts records read up to and including it. In the second case A is added, the callless
// record dropped and the second A refused: 3 read, 1 added, 1 dropped, 1 not added, and C is never
// read.
TEST_F(RestoreMessages, SummaryAddsUpAfterARefusedRow) {
    struct Case {
        const char* name;
        std::string file;
        int records;  // read before the run stopped
        std::string summary_tail;
    };
    const std::vector<Case> cases{
        {"the third row refused",
         "<call:1>A<time_on:4>1200<eor>\r\n<call:1>B<time_on:4>1200<eor>\r\n<call:1>A<time_on:4>1300<eor>\r\n", 3,
         ": 2 rows added, 0 dropped for want of a callsign or a time, 1 not added because of the error above.\n"},
        {"a dropped record, then a refused row",
         "<call:1>A<time_on:4>1200<eor>\r\n<time_on:4>1200<eor>\r\n<call:1>A<time_on:4>1300<eor>\r\n"
         "<call:1>C<time_on:4>1300<eor>\r\n",
         3, ": 1 rows added, 1 dropped for want of a callsign or a time, 1 not added because of the error above.\n"},
        {"nothing refused", "<call:1>A<time_on:4>1200<eor>\r\n<call:1>B<time_on:4>1200<eor>\r\n", 2,
         ": 2 rows added, 0 dropped for want of a callsign or a time.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log);
        create_log(log);
        // A log that takes each callsign once.
        exec_sql(log, "CREATE UNIQUE INDEX one_call ON Contacts(Callsign)");
        write_file(backup, c.file);
        const RunResult r = replay();
        // rfind picks the last "Read ", so only the closing summary is compared, whatever error
        // text comes before it.
        const std::size_t at = r.err.rfind("Read ");
        ASSERT_NE(at, std::string::npos) << r.err;
        EXPECT_EQ(r.err.substr(at), "Read " + std::to_string(c.records) + " records from " + backup + c.summary_tail);
        // Exit code 1 exactly when the summary mentions the error, otherwise 0.
        EXPECT_EQ(r.exit_code, c.summary_tail.find("error") == std::string::npos ? 0 : 1);
    }
}

}  // namespace
}  // namespace qso::test
