// qsoreplay run as a program without a display, on real logs and backup
// files in temporary directories; and the round trip through qsokeep. What
// it shares with qsokeep is tested for both in
// tests/cli/test_table_tools_headless.cpp.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/contact_log.h"
#include "adif/field_table.h"
#include "tests/support/data_dir_run.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

namespace fs = std::filesystem;

// The base, given the program name, supplies the dir, log and backup paths used below. replay runs
// qsoreplay on that data directory with one callsign line as standard input.
class QsoreplayHeadless : public DataDirRun<> {
protected:
    QsoreplayHeadless() : DataDirRun("qsoreplay") {}

    RunResult replay(const std::string& callsign_line, RunOptions o = {}) {
        // This overrides any stdin_text the caller set in o; callers pass o only for other options
        // such as args.
        o.stdin_text = callsign_line;
        return run_on_data_dir("qsoreplay", std::move(o));
    }
};

TEST_F(QsoreplayHeadless, RestoresAndSummarises) {
    create_log(log);
    // The second record's 3-character time drops it. The third keeps its own operator W1OP over
    // the typed callsign. So 3 records read, 2 rows added, 1 dropped.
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
    // Only the first line counts, up to CR or LF. Tabs, ESC and NUL are dropped and letters
    // upper-cased, and the result is cut to 15 characters. 300 tabs still leave W1AW, but 600
    // spaces are kept and fill all 15 places.
    for (const Case& c : {Case{"dl1abc/p\r\nignored\n", "DL1ABC/P"}, Case{"", ""}, Case{"\n", ""},
                          Case{"abcdefghijklmnopqrst\n", "ABCDEFGHIJKLMNO"}, Case{"k1ab", "K1AB"},
                          Case{"\tk1\x1b" "ab\n", "K1AB"}, Case{std::string("\0k1ab\0\n", 7), "K1AB"},
                          Case{std::string(300, '\t') + "w1aw\n", "W1AW"},
                          Case{std::string(600, ' ') + "w1aw\n", "               "}}) {
        SCOPED_TRACE(c.input);
        // Each case starts from a fresh empty log, so the one-record backup yields exactly one row
        // to check.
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
    // Callsigns take the last four digits of 10000+i. For example, i=12345 gives "22345", then
    // "C2345". Values repeat every 10000 records, and the count of 30000 shows duplicates are all
    // added.
    for (int i = 0; i < 30000; ++i) adif += "<call:5>C" + std::to_string(10000 + i).substr(1) + "<time_on:4>1200<eor>\r\n";
    // The comment tag's 11-digit length raises the conversion error. The W1AW record after it is
    // never added, while the 30000 rows before it stay and are counted in the summary.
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

TEST_F(QsoreplayHeadless, MissingBackupFileEndsTheRunWithAMessage) {
    create_log(log);
    RunResult r = replay("K1OP\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("No backup file at " + backup), std::string::npos) << r.err;
    EXPECT_EQ(count_rows(log), 0);
}

// Names in the data directory with what each holds: the bytes of a regular
// file, the kind of anything else (never opened: a named pipe would block).
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        // symlink_status records a link as a link instead of following it to its target.
        const fs::file_status st = fs::symlink_status(e.path());
        files[e.path().filename().string()] =
            fs::is_regular_file(st) ? read_file(e.path().string()) : "(kind " + std::to_string(static_cast<int>(st.type())) + ")";
    }
    return files;
}

// The user nobody, for the runs as an ordinary user.
constexpr unsigned kNobody = 65534;

// Prepends setpriv options so the program runs with uid and gid 65534 and no supplementary groups.
// The program path goes before the original arguments.
RunOptions as_nobody(const std::string& program, RunOptions o) {
    std::vector<std::string> args{"--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
                                  "--clear-groups", program};
    args.insert(args.end(), o.args.begin(), o.args.end());
    o.args = args;
    return o;
}

TEST_F(QsoreplayHeadless, LogThatMustNotBeWrittenIsRefusedAndLeftAsItWas) {
    // Missing files end the run as ever; then a log that is no regular file,
    // one without write permission, and a damaged one are refused in that
    // order, by name, before anything is written. Run as root (who could
    // write a read-only file) and as an ordinary user who owns the files.
    const std::string record = "<call:4>K1AB<qso_date:8>20240301<time_on:4>1430<eor>\r\n";
    const std::string read_only = "Exception occurred.\n\nClassName: EDBEngineError\nErrorMsg: " + log +
                                  ": attempt to write a readonly database";
    const std::string damaged = log + ": database disk image is malformed";
    const std::string not_regular = log + ": not a regular file";
    const std::string no_backup = "No backup file at " + backup;
    // A valid log holding one row, so the read-only cases protect existing contents too.
    auto sound = [&] { create_log(log); insert_rows(log, {make_row({{Column::Callsign, "W1AW"}})}); };
    auto without_write_bits = [&](const std::function<void()>& make) {
        // make is captured by value because the std::function argument is a temporary that is gone
        // once this returns.
        return [&, make] { make(); fs::permissions(log, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read); };
    };
    auto pipe = [&] { ASSERT_EQ(::mkfifo(log.c_str(), 0644), 0); };
    auto directory = [&] { fs::create_directory(log); };
    auto damage = [&] { create_log_with_damaged_index(log); };
    struct Case {
        std::string name;
        std::function<void()> make_log;
        std::optional<std::string> backup_text;  // none: no backup file
        std::string expected;
    };
    // Precedence shown by the pairs: not a regular file is reported even with no backup; a missing
    // backup beats read-only and damage; read-only beats damage. Checks run even when nothing
    // would be added, as with an empty backup.
    const std::vector<Case> cases{
        {"damaged index", damage, record, damaged},
        {"damaged index, no complete record", damage, "<call:4>K1AB<eor>", damaged},
        {"read-only", without_write_bits(sound), record, read_only},
        {"read-only, empty backup", without_write_bits(sound), "", read_only},
        {"read-only and damaged", without_write_bits(damage), record, read_only},
        {"named pipe", pipe, record, not_regular},
        {"named pipe, no backup", pipe, std::nullopt, not_regular},
        {"directory", directory, record, not_regular},
        {"read-only, no backup", without_write_bits(sound), std::nullopt, no_backup},
        {"damaged index, no backup", damage, std::nullopt, no_backup},
    };
    const bool root = ::geteuid() == 0;
    for (const bool ordinary_user : {false, true}) {
        // Switching to nobody needs root, for chown and setpriv. A non-root run already is the
        // ordinary-user case.
        if (ordinary_user && !root) continue;  // this run is already an ordinary user's
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + (ordinary_user ? " (as nobody)" : ""));
            // remove_all because the previous case may have left a directory as the log.
            fs::remove_all(log);
            fs::remove(backup);
            c.make_log();
            if (c.backup_text) write_file(backup, *c.backup_text);
            if (ordinary_user) {
                // Everything the user's own, the directory open to anyone:
                // only the checks stand between the run and the file.
                fs::permissions(dir.path(), fs::perms::all);
                for (const auto& e : fs::directory_iterator(dir.path()))
                    ASSERT_EQ(::chown(e.path().c_str(), kNobody, kNobody), 0);
            }
            // Taken after all setup, so any new name beside the log, changed bytes or removed file
            // shows up in the comparison.
            const auto before = snapshot(dir.path());
            RunOptions o;
            o.args = {dir.path().string()};
            o.stdin_text = "K1OP\n";
            RunResult r = ordinary_user ? run("setpriv", as_nobody(bin("qsoreplay"), o)) : run(bin("qsoreplay"), o);
            EXPECT_EQ(r.exit_code, 1) << r.err;
            EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
            EXPECT_TRUE(snapshot(dir.path()) == before) << "a file was changed, added or removed";
        }
    }
}

TEST_F(QsoreplayHeadless, BackupRestoresToTheSameRows) {
    // What qsokeep writes, qsoreplay reads back: every row the same, in
    // Date, Time, Callsign order, apart from what the format itself changes
    // (trimmed values, abbreviated modes, lower-case bands).
    create_log(log);
    std::vector<ContactRow> rows;
    for (int i = 0; i < 50; ++i) {
        ContactRow r;
        // Every column gets its own column name plus the row index, so a value landing in the
        // wrong column would show. Selected columns are then overwritten.
        for (int c = 0; c < kColumnCount; ++c)
            r.values[static_cast<std::size_t>(c)] = std::string(adif::kFields[static_cast<std::size_t>(c)].column_name) + std::to_string(i);
        // Dates repeat every 20 rows, but times run 12:10:00 to 12:59:00 and are all distinct. The
        // sort below therefore has no ties.
        r[Column::Date] = "2024/01/" + std::to_string(10 + i % 20);
        r[Column::Time] = "12:" + std::to_string(10 + i) + ":00";
        r[Column::Band] = "20m";
        r[Column::Mode] = i % 2 ? "SSB" : "PKT";
        // Angle brackets, colons, a byte above 127 and CR LF in values test that written lengths
        // and reading agree.
        r[Column::Name] = "J\xf6rg <3 times: QSL via <bureau>";
        r[Column::Remarks] = "a<b>:c < d";
        r[Column::Address] = i % 5 ? "1 Main St" : "12 Main St.\r\nChicago\r\nUSA";
        // Rows where i is a multiple of 3 get an empty operator; restoring fills it with the typed
        // K1OP.
        r[Column::Operator] = i % 3 ? "W1OP" : "";
        rows.push_back(r);
    }
    insert_rows(log, rows);
    RunOptions keep;
    keep.args = {dir.path().string()};
    // qsokeep writes the backup at backup, which is then copied beside a fresh empty log in
    // restored.
    ASSERT_EQ(run(bin("qsokeep"), keep).exit_code, 0);
    const std::string restored_log = dir.file("restored/Contacts.DB");
    fs::create_directory(dir.path() / "restored");
    create_log(restored_log);
    fs::copy_file(backup, dir.file("restored/SysBackup.adi"));
    RunOptions o;
    o.args = {dir.file("restored")};
    RunResult r = replay("k1op\n", o);
    ASSERT_EQ(r.exit_code, 0) << r.err;

    // Sorted to match the order in which the restored log is read back.
    std::sort(rows.begin(), rows.end(), [](const ContactRow& a, const ContactRow& b) {
        return std::tie(a[Column::Date], a[Column::Time], a[Column::Callsign]) <
               std::tie(b[Column::Date], b[Column::Time], b[Column::Callsign]);
    });
    // The expected rows take the upper-cased typed callsign where the operator was empty.
    for (ContactRow& row : rows)
        if (row[Column::Operator].empty()) row[Column::Operator] = "K1OP";
    EXPECT_EQ(read_rows(restored_log), rows);
}


// An ADX file (XML) in the place of the backup, told by its first bytes,
// whatever its name: refused by name, nothing added, exit 1. An ADI file
// whose first bytes only resemble it is restored.
TEST_F(QsoreplayHeadless, AdxFileIsRefusedByItsContent) {
    struct Case {
        const char* name;
        std::string text;
        bool adx;
    };
    const std::string adx_body =
        "<ADX><HEADER><ADIF_VER>3.1.6</ADIF_VER></HEADER><RECORDS><RECORD><CALL>K1AB</CALL>"
        "<TIME_ON>1200</TIME_ON></RECORD></RECORDS></ADX>\r\n";
    const std::string adi = "<call:4>K1AB<time_on:4>1200<eor>\r\n";
    // Detection looks past a byte order mark and white space, in either letter case, and even a
    // bare "<?xml" counts. XML text after a header, or a field name that merely starts with ADX,
    // does not.
    const std::vector<Case> cases{
        {"declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + adx_body, true},
        {"byte order mark and blank lines", "\xEF\xBB\xBF\r\n \t\n<?xml version=\"1.0\"?>" + adx_body, true},
        {"root element alone", adx_body, true},
        {"root element after white space", "\n\n  " + adx_body, true},
        {"small letters", "<?XML version=\"1.0\"?><adx></adx>", true},
        {"nothing but the declaration", "<?xml", true},
        {"ADI", adi, false},
        {"ADI with a byte order mark", "\xEF\xBB\xBF" + adi, false},
        {"ADI whose header names XML", "Exported <?xml from elsewhere\r\n<eoh>\r\n" + adi, false},
        {"ADI with a field whose name starts with ADX", "<ADX_NOTE:1>x" + adi, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log);
        create_log(log);
        write_file(backup, c.text);
        // The log's bytes are kept so the refusal can be checked as leaving the file byte for byte
        // unchanged, not just row-empty.
        const std::string before = read_file(log);
        RunResult r = replay("K1OP\n");
        if (c.adx) {
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_NE(r.err.find(backup + " is an ADX (XML) file. qsoreplay restores ADI files only; read an ADX "
                                          "file with qsoimport. Nothing was restored."),
                      std::string::npos)
                << r.err;
            EXPECT_EQ(r.err.find("Read "), std::string::npos) << "no summary of a file that was not read: " << r.err;
            EXPECT_EQ(read_file(log), before);
        } else {
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(count_rows(log), 1);
        }
    }
}

// What qsoexport writes as ADX is refused, not read as an empty backup.
TEST_F(QsoreplayHeadless, ExportedAdxIsRefused) {
    create_log(log);
    insert_rows(log, {make_row({{Column::Date, "2024/05/01"}, {Column::Time, "12:00:00"}, {Column::Callsign, "W1AW"}})});
    fs::create_directory(dir.path() / "restored");
    const std::string restored_log = dir.file("restored/Contacts.DB");
    create_log(restored_log);
    RunOptions e;
    e.args = {dir.path().string(), dir.file("restored/SysBackup.adi")};
    ASSERT_EQ(run(bin("qsoexport"), e).exit_code, 0);
    ASSERT_EQ(run(bin("qsoexport"), RunOptions{{dir.path().string(), dir.file("log.adx")}}).exit_code, 0);
    // The ADX export replaces the ADI backup under the ADI name, so only content, not the name,
    // can reveal it.
    fs::copy_file(dir.file("log.adx"), dir.file("restored/SysBackup.adi"), fs::copy_options::overwrite_existing);
    RunOptions o;
    o.args = {dir.file("restored")};
    RunResult r = replay("K1OP\n", o);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("is an ADX (XML) file"), std::string::npos) << r.err;
    EXPECT_EQ(count_rows(restored_log), 0);
}

// Stores `rows` into the log at `path` one transaction each, as a child
// process under a file-size limit of `limit` bytes, until the first row the
// engine cannot store; returns how many the log then holds. What storing row
// by row keeps.
long long rows_kept_one_by_one(const std::string& path, const std::vector<ContactRow>& rows, rlim_t limit) {
    const pid_t child = ::fork();
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // child. The insert then fails and the loop stops.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit fsize{limit, limit};
        // Exit codes 2 to 4 mark setup failures; the parent turns any of them into -1.
        if (::setrlimit(RLIMIT_FSIZE, &fsize) != 0) ::_exit(2);
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) ::_exit(3);
        // Syncs change no page of the file; they only cost time.
        sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
        std::string sql = "INSERT INTO Contacts (";
        for (int c = 0; c < kColumnCount; ++c)
            sql += (c ? ", " : "") + std::string(adif::kFields[static_cast<std::size_t>(c)].column_name);
        sql += ") VALUES (";
        for (int c = 0; c < kColumnCount; ++c) sql += c ? ", ?" : "?";
        sql += ")";
        sqlite3_stmt* insert = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) != SQLITE_OK) ::_exit(4);
        for (const ContactRow& row : rows) {
            for (int c = 0; c < kColumnCount; ++c) {
                const std::string& v = row.values[static_cast<std::size_t>(c)];
                sqlite3_bind_text(insert, c + 1, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            }
            // With no explicit transaction each step commits on its own, so every row before the
            // failing one stays in the file.
            const int rc = sqlite3_step(insert);
            sqlite3_reset(insert);
            if (rc != SQLITE_DONE) break;
        }
        sqlite3_finalize(insert);
        sqlite3_close_v2(db);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // -1 for a child that died or failed setup; the caller's ASSERT_GT then stops the test.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return count_rows(path);
}

// A full disk or a file-size limit met at a commit: the rows that fit are
// kept, in file order, about as many as storing row by row keeps, and the
// summary counts the rest as not added.
TEST_F(QsoreplayHeadless, FileSizeLimitKeepsEveryRowThatFits) {
    constexpr int kRecords = 20000;
    // 600 KiB is 614400 bytes, which is 1200 of the 512-byte blocks passed to ulimit below.
    constexpr rlim_t kLimit = 600 * 1024;
    std::vector<ContactRow> rows;
    std::string adif;
    const auto add = [&adif](std::string_view tag, std::string_view value) {
        adif += "<" + std::string(tag) + ":" + std::to_string(value.size()) + ">" + std::string(value);
    };
    for (int i = 0; i < kRecords; ++i) {
        const std::string n = std::to_string(i);
        // Two-digit fields come from the last two digits of 101+i%12 and so on. For example, i=13
        // gives month "02", day "14", and time "13:13:00", written as time_on "1313".
        const std::string month = std::to_string(101 + i % 12).substr(1), day = std::to_string(101 + i % 28).substr(1);
        const std::string hh = std::to_string(100 + i % 24).substr(1), mm = std::to_string(100 + i % 60).substr(1);
        // Row and record are built from the same values. Band is written "20M" but expected back
        // as "20m".
        ContactRow r = make_row({{Column::Date, "2024/" + month + "/" + day},
                                 {Column::Time, hh + ":" + mm + ":00"},
                                 {Column::Callsign, "K" + std::to_string(100000 + i)},
                                 {Column::Band, "20m"},
                                 {Column::Mode, "SSB"},
                                 {Column::Frequency, "14.2" + n},
                                 {Column::Name, "Name " + n},
                                 {Column::City, "City " + n},
                                 {Column::Remarks, "Remark number " + n},
                                 {Column::Operator, "K1OP"}});
        add("qso_date", "2024" + month + day);
        add("time_on", hh + mm);
        add("call", r[Column::Callsign]);
        add("band", "20M");
        add("mode", "SSB");
        add("freq", r[Column::Frequency]);
        add("name", r[Column::Name]);
        add("qth", r[Column::City]);
        add("comment", r[Column::Remarks]);
        adif += "<eor>\r\n";
        rows.push_back(std::move(r));
    }
    create_log(log);
    write_file(backup, adif);
    fs::create_directory(dir.path() / "ref");
    const std::string reference_log = dir.file("ref/Contacts.DB");
    create_log(reference_log);
    // The reference count comes from the same rows under the same limit, stored row by row.
    const long long one_by_one = rows_kept_one_by_one(reference_log, rows, kLimit);
    ASSERT_GT(one_by_one, 0);
    ASSERT_LT(one_by_one, kRecords) << "the limit must stop storing part way";

    RunOptions o;
    // ulimit -f counts blocks of 512 bytes; the program ignores SIGXFSZ.
    o.args = {"-c", "ulimit -f " + std::to_string(kLimit / 512) + "; exec \"$0\" \"$1\"", bin("qsoreplay"),
              dir.path().string()};
    o.stdin_text = "k1op\n";
    RunResult r = run("/bin/sh", o);
    EXPECT_EQ(r.exit_code, 1) << r.err;

    const std::vector<ContactRow> kept = read_rows(log);
    ASSERT_LE(kept.size(), rows.size());
    // Kept rows must be a prefix of the records in file order, not an arbitrary subset.
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), rows.begin())) << "the kept rows are the first records, in order";
    const long long n = static_cast<long long>(kept.size());
    // A 2% tolerance: if row by row keeps 3000, anything from 2940 to 3060 passes.
    EXPECT_GE(n, one_by_one - one_by_one / 50) << "row by row keeps " << one_by_one;
    EXPECT_LE(n, one_by_one + one_by_one / 50) << "row by row keeps " << one_by_one;
    // The summary must account for every record: n added plus 20000−n not added, with none
    // dropped.
    EXPECT_NE(r.err.find("Read " + std::to_string(kRecords) + " records from " + backup + ": " + std::to_string(n) +
                         " rows added, 0 dropped for want of a callsign or a time, " + std::to_string(kRecords - n) +
                         " not added because of the error above."),
              std::string::npos)
        << r.err;
}

}  // namespace
}  // namespace qso::test
