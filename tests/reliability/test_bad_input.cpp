// Input that is not what it should be: a damaged or foreign Contacts.DB for
// both tools, and backup files that are empty, binary, huge or malformed for
// qsoreplay. Each gives a clear outcome and never a crash; the log is left
// as it was, or keeps every row it had and every complete record before the
// fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/reliability/fault_support.h"
#include "tests/support/contact_log.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

// The bytes of a real log of `rows` rows.
std::string real_log_bytes(long rows) {
    TempDir scratch{"real-log"};
    const std::string path = scratch.file("Contacts.DB");
    create_log(path);
    add_numbered_rows(path, 1, rows);
    return read_file(path);
}

// Every name in `dir` with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) files[e.path().filename().string()] = read_file(e.path().string());
    return files;
}

struct DamagedLog {
    std::string what;
    std::function<std::string()> bytes;
};

TEST(DamagedLog, BothToolsReportItAndLeaveEveryFileAsItWas) {
    const std::string real = real_log_bytes(3000);
    std::string torn_pages = real;
    // Pages 2 to 5 (of 4096 bytes) overwritten: the header still says SQLite.
    torn_pages.replace(4096, 4 * 4096, random_bytes(4 * 4096, 7));
    std::string sqlite_other = [] {
        TempDir scratch{"other-app"};
        exec_sql(scratch.file("other.db"), "CREATE TABLE Settings (Key TEXT, Value TEXT); "
                                            "INSERT INTO Settings VALUES ('theme', 'dark');");
        return read_file(scratch.file("other.db"));
    }();
    const std::string damaged_index = [] {
        TempDir scratch{"damaged-index"};
        create_log_with_damaged_index(scratch.file("Contacts.DB"));
        return read_file(scratch.file("Contacts.DB"));
    }();
    const std::vector<DamagedLog> cases = {
        {"random bytes", [] { return random_bytes(64 * 1024, 1); }},
        {"empty file", [] { return std::string(); }},
        {"real log cut inside its header", [&] { return real.substr(0, 60); }},
        {"real log cut inside its first page", [&] { return real.substr(0, 1000); }},
        {"real log cut in half", [&] { return real.substr(0, real.size() / 2); }},
        {"real log with torn pages", [&] { return torn_pages; }},
        {"real log with a damaged index page", [&] { return damaged_index; }},
        {"PNG image", [] { return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + random_bytes(4000, 2); }},
        {"zip archive", [] { return std::string("PK\x03\x04\x14\0\0\0\x08\0", 10) + random_bytes(4000, 3); }},
        {"SQLite 2 database",
         [] { return std::string("** This file contains an SQLite 2.1 database **") + std::string(4000, '\0'); }},
        {"Paradox table", [] { return std::string("\x2a\x00\x00\x08\x00\x01\x00\x00\x00\x00", 10) + random_bytes(2038, 4); }},
        {"another program's SQLite database", [&] { return sqlite_other; }},
    };
    for (const DamagedLog& c : cases) {
        for (const std::string tool : {"qsokeep", "qsoreplay"}) {
            SCOPED_TRACE(tool + " on " + c.what);
            TempDir dir{"damaged"};
            const std::string log = dir.file("Contacts.DB");
            write_file(log, c.bytes());
            write_file(dir.file("SysBackup.adi"), "<call:4>K1AB<time_on:4>1200<eor>\r\n");
            const auto before = snapshot(dir.path());

            const Outcome o = run_measured(bin(tool), {dir.path().string()}, "K1OP\n");
            EXPECT_TRUE(ended_cleanly(o));
            EXPECT_EQ(o.exit_code, 1) << o.err;
            EXPECT_NE(o.err.find(log), std::string::npos) << "the message does not name the log: " << o.err;
            EXPECT_TRUE(snapshot(dir.path()) == before) << "a file was changed, added or removed";
        }
    }
}

// A complete record of the backup, and the row it becomes for operator K1OP.
struct Good {
    std::string record;
    ContactRow row;
};
Good good(const std::string& call, const std::string& remark) {
    return {"<call:" + std::to_string(call.size()) + ">" + call + "<qso_date:8>20240301<time_on:4>1430<comment:" +
                std::to_string(remark.size()) + ">" + remark + "<eor>\r\n",
            make_row({{Column::Date, "2024/03/01"},
                      {Column::Time, "14:30:00"},
                      {Column::Callsign, call},
                      {Column::Remarks, remark},
                      {Column::Operator, "K1OP"}})};
}

constexpr long kMiB = 1024 * 1024;
constexpr long kHugeValue = 100 * kMiB;
// Files this big are read through, never held: the bound below is smaller.
constexpr long kBigFile = 100 * kMiB;
constexpr long kSmallMemoryMb = 64;
constexpr int kRecordsAfterHeader = 1000;

// Under AddressSanitizer every allocation carries shadow memory and freed
// blocks wait in quarantine, so the same run holds more.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kMemoryScale = 2;
#else
constexpr long kMemoryScale = 1;
#endif

// Stands for a value of kHugeValue bytes "x" in an expected row.
const std::string kHugeMarker = "(100 MB of x)";

bool same_row(const ContactRow& got, const ContactRow& expected) {
    if (expected[Column::Remarks] != kHugeMarker) return got == expected;
    const std::string& v = got[Column::Remarks];
    ContactRow rest = got;
    rest[Column::Remarks] = kHugeMarker;
    return rest == expected && v.size() == static_cast<std::size_t>(kHugeValue) &&
           v.find_first_not_of('x') == std::string::npos;
}

struct BadBackup {
    std::string what;
    std::function<void(std::ofstream&)> write;
    int exit_code;                  // 0 or 1; -1: either, depending on what the bytes hold
    std::vector<ContactRow> rows;   // the rows the restore adds, in order
    bool more_rows_allowed;         // bytes of chance may hold further records
    long max_rss_mb;
};

TEST(BadBackupFile, ClearOutcomeNoCrashBoundedMemoryEarlierRowsKept) {
    const Good a = good("K1AB", "first"), b = good("W1AW", "second"), c = good("N1XY", "third");
    const std::string garbage = random_bytes(4 * kMiB, 11);
    // Only its size and bytes are compared: the test itself stays small, as
    // the measured child starts as a copy of it.
    const ContactRow huge_row = make_row({{Column::Callsign, "N1BG"}, {Column::Date, "2024/03/02"}, {Column::Time, "12:00:00"},
                                          {Column::Remarks, kHugeMarker}, {Column::Operator, "K1OP"}});
    ContactRow nul_row = b.row;
    const std::vector<BadBackup> cases = {
        {"empty", [](std::ofstream&) {}, 0, {}, false, kSmallMemoryMb},
        {"binary garbage", [&](std::ofstream& f) { f << garbage; }, -1, {}, true, kSmallMemoryMb},
        {"binary garbage after good records", [&](std::ofstream& f) { f << a.record << b.record << garbage; }, -1,
         {a.row, b.row}, true, kSmallMemoryMb},
        {"NUL bytes between and inside records",
         [&](std::ofstream& f) {
             f << a.record << std::string(kMiB, '\0');
             // NULs inside a value are not part of it and not counted.
             f << "<call:4>W1\0\0AW<qso_date:8>2024\0" "0301<time_on:4>1430<comment:6>sec\0ond<eor>\r\n"sv;
             f << std::string(1000, '\0') << c.record << std::string(1000, '\0');
         },
         0, {a.row, nul_row, c.row}, false, kSmallMemoryMb},
        {"a 100 MB value",
         [&](std::ofstream& f) {
             f << a.record << "<call:4>N1BG<qso_date:8>20240302<time_on:4>1200<comment:" << kHugeValue << ">";
             const std::string block(kMiB, 'x');
             for (long i = 0; i < kHugeValue / kMiB; ++i) f << block;
             f << "<eor>\r\n" << b.record;
         },
         0, {a.row, huge_row, b.row}, false, 400},
        {"a declared length of 99999999999",
         [&](std::ofstream& f) {
             f << a.record << b.record << "<call:4>K1XX<time_on:4>1200<comment:99999999999>";
             const std::string block(kMiB, 'y');
             for (long i = 0; i < kBigFile / kMiB; ++i) f << block;
             f << "<eor>\r\n" << c.record;
         },
         1, {a.row, b.row}, false, kSmallMemoryMb},
        {"a header of 100 MB that never ends",
         [&](std::ofstream& f) {
             const std::string line = "Exported by a logger that never ends its header (no tags at all)\r\n";
             for (long i = 0; i < kBigFile / static_cast<long>(line.size()); ++i) f << line;
         },
         0, {}, false, kSmallMemoryMb},
        // No end of header before the records: no header after all.
        {"header fields without an end of header",
         [&](std::ofstream& f) {
             f << "Exported by a logger\r\n<adif_ver:5>3.1.4\r\n<programid:4>test\r\n";
             for (int i = 0; i < kRecordsAfterHeader; ++i) f << a.record;
         },
         0, std::vector<ContactRow>(kRecordsAfterHeader, a.row), false, kSmallMemoryMb},
        {"a last record cut short",
         [&](std::ofstream& f) { f << a.record << b.record << "<call:4>K1CU<time_on:4>12"; }, 1, {a.row, b.row},
         false, kSmallMemoryMb},
    };
    const std::vector<ContactRow> existing = {make_row({{Column::Callsign, "EX1"}, {Column::Remarks, "kept"}}),
                                              make_row({{Column::Callsign, "EX2"}, {Column::Remarks, "kept too"}})};
    for (const BadBackup& bad : cases) {
        SCOPED_TRACE(bad.what);
        TempDir dir{"bad-backup"};
        const std::string log = dir.file("Contacts.DB");
        const std::string backup = dir.file("SysBackup.adi");
        create_log(log);
        insert_rows(log, existing);
        {
            std::ofstream f(backup, std::ios::binary);
            bad.write(f);
            ASSERT_TRUE(f.good());
        }

        const Outcome o = run_measured(bin("qsoreplay"), {dir.path().string()}, "k1op\n");
        RecordProperty(bad.what + " max RSS MiB", static_cast<int>(o.max_rss_kb / 1024));
        ASSERT_TRUE(ended_cleanly(o));
        if (bad.exit_code >= 0) {
            EXPECT_EQ(o.exit_code, bad.exit_code) << o.err;
        }
        EXPECT_TRUE(o.exit_code == 0 || o.exit_code == 1) << o.err;
        EXPECT_NE(o.err.find("Read "), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(" records from " + backup + ": "), std::string::npos) << o.err;
        if (o.exit_code == 1) {
            // An error in the bytes, or a file that ends inside a record.
            EXPECT_TRUE(o.err.find("Exception occurred.") != std::string::npos ||
                        o.err.find(backup + " ends inside a record: its last record has ") != std::string::npos)
                << o.err;
        }
        EXPECT_LT(o.max_rss_kb / 1024, bad.max_rss_mb * kMemoryScale) << "MiB at the peak";

        EXPECT_EQ(integrity(log), "ok");
        std::vector<ContactRow> expected = existing;
        expected.insert(expected.end(), bad.rows.begin(), bad.rows.end());
        std::size_t i = 0;
        for_each_row(log, [&](const ContactRow& row) {
            bool fine = true;
            if (i < expected.size()) {
                fine = same_row(row, expected[i]);
                EXPECT_TRUE(fine) << "row " << i << " (" << row[Column::Callsign] << ")";
            } else {
                fine = bad.more_rows_allowed;
                EXPECT_TRUE(fine) << "unexpected row " << i << " (" << row[Column::Callsign] << ")";
            }
            for (const std::string& v : row.values) {
                if (v.find('\0') != std::string::npos) {
                    ADD_FAILURE() << "a NUL was stored in row " << i;
                    fine = false;
                }
            }
            ++i;
            return fine;
        });
        EXPECT_GE(i, expected.size()) << "rows are missing";
    }
}

TEST(CallsignLine, EndlessOrUnreadableInputCostsNothingAndFailsClearly) {
    // The callsign line is read with a bound: input without a line feed, or
    // without end, is cut short at flat memory; input that cannot be read at
    // all fails the run before anything is added.
    TempDir inputs{"callsign-input"};
    const std::string no_line_feed = inputs.file("300MB-without-line-feed");
    {
        std::ofstream out(no_line_feed, std::ios::binary);
        const std::string block(kMiB, 'x');
        for (int i = 0; i < 300; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
        ASSERT_TRUE(out.good());
    }
    struct Case {
        std::string what, stdin_path;
        int exit_code;
        std::string operator_callsign;  // of the restored row; unused when the run fails
        std::string message;
    };
    const std::vector<Case> cases{
        {"/dev/zero", "/dev/zero", 0, "", ""},
        {"300 MB without a line feed", no_line_feed, 0, "XXXXXXXXXXXXXXX", ""},
        {"a directory", inputs.path().string(), 1, "",
         "Unable to read the callsign from standard input: Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir{"callsign"};
        const std::string log = dir.file("Contacts.DB");
        create_log(log);
        write_file(dir.file("SysBackup.adi"), "<call:4>K1AB<time_on:4>1200<eor>\r\n");
        const std::string before = read_file(log);
        const Outcome o = run_measured_reading(c.stdin_path, bin("qsoreplay"), {dir.path().string()}, 120);
        ASSERT_TRUE(ended_cleanly(o));
        EXPECT_EQ(o.exit_code, c.exit_code) << o.err;
        EXPECT_LT(o.max_rss_kb, kSmallMemoryMb * kMemoryScale * 1024) << "peak memory in kB";
        if (c.exit_code == 0) {
            const auto rows = read_rows(log);
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0][Column::Operator], c.operator_callsign);
        } else {
            EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
            EXPECT_EQ(read_file(log), before);
        }
    }
}

}  // namespace
}  // namespace qso::test
