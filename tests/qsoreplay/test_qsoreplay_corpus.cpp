// Other loggers' real ADIF files restored by the real program: each one is
// read without an error, adds the rows its complete records give, and the
// summary accounts for every record.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/contact_log.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

// Each entry names one file under the corpus test data directory and the counts the run must
// report for it. cut_off_fields stays zero except for a file whose tail has fields but no
// end-of-record tag; the broken-tags file has 922 such fields and no complete record.
struct CorpusFile {
    const char* name;
    long long records;  // record ends
    long long kept;     // with a callsign and a time of 4 or 6 characters
    long long cut_off_fields = 0;  // fields after the last record end, reported as a failure
};

class QsoreplayCorpus : public ::testing::TestWithParam<CorpusFile> {};

// The log is created before the backup is copied in, so the run adds to an empty log and
// count_rows at the end counts only restored rows.
TEST_P(QsoreplayCorpus, RestoresEveryCompleteRecord) {
    const CorpusFile& f = GetParam();
    TempDir dir("corpus");
    create_log(dir.file("Contacts.DB"));
    std::filesystem::copy_file(std::string(QSO_TEST_DATA_DIR) + "/corpus/" + f.name, dir.file("SysBackup.adi"));
    RunOptions o;
    o.args = {dir.path().string()};
    // The typed callsign line. The headless tests show it stored upper-cased as the operator of
    // records that carry none.
    o.stdin_text = "k1op\n";
    RunResult r = run(bin("qsoreplay"), o);
    // A cut-off tail makes the run exit with 1, yet the summary and row checks below apply to both
    // branches. Records before the cut must still be reported and kept.
    if (f.cut_off_fields == 0) {
        EXPECT_EQ(r.exit_code, 0) << r.err;
    } else {
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_NE(r.err.find("its last record has " + std::to_string(f.cut_off_fields) + " fields but no end-of-record tag"),
                  std::string::npos) << r.err;
    }
    EXPECT_NE(r.err.find("Read " + std::to_string(f.records) + " records from "), std::string::npos) << r.err;
    // The dropped count is derived as records minus kept. For the two-header pyadif file, 5
    // records and 2 kept gives ": 2 rows added, 3 dropped for want of a callsign or a time."
    EXPECT_NE(r.err.find(": " + std::to_string(f.kept) + " rows added, " + std::to_string(f.records - f.kept) +
                         " dropped for want of a callsign or a time."),
              std::string::npos) << r.err;
    EXPECT_EQ(count_rows(dir.file("Contacts.DB")), f.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Files, QsoreplayCorpus,
    ::testing::Values(CorpusFile{"01-wsjtx-jt65-2015.adi", 74, 74},
                      CorpusFile{"02-xlog-2.0.11.adi", 425, 425},
                      CorpusFile{"03-lotw-qsl-download-crlf.adi", 4, 4},
                      CorpusFile{"04-lotw-empty-report.adi", 0, 0},
                      CorpusFile{"06-adif-316-test-qsos.adi", 6191, 6191},
                      CorpusFile{"07-log4om-2.22.adi", 122, 122},
                      CorpusFile{"08-n3fjp-aclog-7.0.5.adi", 438, 438},
                      CorpusFile{"09-skcclogger.adi", 15, 15},
                      CorpusFile{"10-fle-sota.adi", 25, 25},
                      CorpusFile{"11-minos-vhf-contest.adi", 45, 45},
                      CorpusFile{"12-cqgma-broken-tags.adi", 0, 0, 922},
                      CorpusFile{"13-loghx-bad-lengths.adi", 1, 1},
                      CorpusFile{"14-sat-csn-short-header-length.adi", 24, 24},
                      CorpusFile{"15-pota-no-header.adi", 49, 49},
                      CorpusFile{"16-lotw-dxcc-report-no-time.adi", 1, 0},
                      CorpusFile{"17-qrz-logbook-utf8-bytes.adi", 114, 114},
                      CorpusFile{"18-qlog-typed.adi", 1, 1},
                      CorpusFile{"24-pyadif-two-headers-malformed.adi", 5, 2},
                      CorpusFile{"25-adifmt-comments-fixture.adi", 2, 0}),
    [](const auto& info) {
        std::string n = info.param.name;
        // The name is cut at its first dot, not at the extension. "02-xlog-2.0.11.adi" gives
        // "02-xlog-2", and then "f02_xlog_2"; the leading numbers keep the names unique.
        n = n.substr(0, n.find('.'));
        for (char& c : n)
            if (c == '-') c = '_';
        return "f" + n;
    });

}  // namespace
}  // namespace qso::test
