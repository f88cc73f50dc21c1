// The real qsoimport on real logs: other loggers' files, the same file twice,
// the duplicate window, exports imported beside their restore by qsoreplay
// (hand-picked and hostile values), dry runs and failures that must leave
// the log's bytes as they were, and the command line's exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/contact_log.h"
#include "adif/field_table.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

namespace fs = std::filesystem;

// Joins the name to the corpus folder under QSO_TEST_DATA_DIR, a macro the build must define for
// this file to compile.
std::string corpus(const std::string& name) { return std::string(QSO_TEST_DATA_DIR) + "/corpus/" + name; }

// Runs the built qsoimport with these arguments and no other options. The caller reads the exit
// code, standard output and standard error from the result.
RunResult import(const std::vector<std::string>& args) {
    RunOptions o;
    o.args = args;
    return run(bin("qsoimport"), o);
}

// The counts of a report.
struct Counts {
    // A count stays -1 when its line is not found in the report. A missing line then fails any
    // comparison with a real count instead of passing as zero.
    long long read = -1, added = -1, dup_log = -1, dup_within = -1, not_added = -1;
    std::vector<std::string> reasons;  // of the records listed as not added
};

// Pulls the counts out of the report text with one regex per line of the report. It then collects
// the reason given for each record listed as not added, in the order the report lists them.
Counts counts_of(const std::string& report) {
    Counts c;
    std::smatch m;
    if (std::regex_search(report, m, std::regex("Records read: (\\d+)"))) c.read = std::stoll(m[1]);
    // The newlines on both sides match only a line that holds just "Added: N".
    if (std::regex_search(report, m, std::regex("\nAdded: (\\d+)\n"))) c.added = std::stoll(m[1]);
    // Two wordings of the duplicate line are accepted, one for a normal run and one for
    // --keep-duplicates. A line ending "skipped: 2 (0 already in the log, 2 within the files)"
    // gives dup_log 0 and dup_within 2. The total before the parenthesis is not captured.
    if (std::regex_search(report, m, std::regex("(?:skipped|added \\(--keep-duplicates\\)): \\d+ \\((\\d+) already in the log, (\\d+) within the files\\)"))) {
        c.dup_log = std::stoll(m[1]);
        c.dup_within = std::stoll(m[2]);
    }
    if (std::regex_search(report, m, std::regex("\nNot added: (\\d+)\n"))) c.not_added = std::stoll(m[1]);
    // The reason runs from after "record N: " up to a newline or an opening parenthesis, so any
    // detail in parentheses is cut off.
    const std::regex listed(", record \\d+: ([^\n(]*)");
    for (auto it = std::sregex_iterator(report.begin(), report.end(), listed); it != std::sregex_iterator(); ++it) {
        std::string reason = (*it)[1];
        while (!reason.empty() && reason.back() == ' ') reason.pop_back();
        // Trailing blanks are trimmed before storing, so "no date (…)" is stored as "no date" and
        // compares exactly with the strings in the corpus test.
        c.reasons.push_back(reason);
    }
    return c;
}

// Orders a log's rows by their values. Two logs filled in different orders can then be compared
// position by position.
std::vector<ContactRow> sorted_rows(const std::string& path) {
    std::vector<ContactRow> rows = read_rows(path);
    std::sort(rows.begin(), rows.end(), [](const ContactRow& a, const ContactRow& b) { return a.values < b.values; });
    return rows;
}

struct CorpusFile {
    const char* name;
    long long records;  // records found, one broken off by the file's end included
    long long kept;     // with a callsign and a time of 4 or 6 characters
};

// Runs once for each file listed in the instantiation below.
class ImportCorpus : public ::testing::TestWithParam<CorpusFile> {};

// Each file into an empty log: every record is added, a duplicate, or listed
// with its reason; a record the restore keeps is left out only as a
// duplicate or for want of a date. The same file again adds nothing.
TEST_P(ImportCorpus, AccountsForEveryRecordAndAddsNothingTheSecondTime) {
    // The file's expected record count and kept count come from the instantiation below.
    const CorpusFile& f = GetParam();
    TempDir dir("import-corpus");
    const std::string log = dir.file("Contacts.DB");
    create_log(log);
    // Arguments are the options, then the log's directory, then the files to import.
    RunResult r = import({"--operator", "k1op", dir.path().string(), corpus(f.name)});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Counts first = counts_of(r.out);
    EXPECT_EQ(first.read, f.records) << r.out;
    // Every record read must land in exactly one of four outcomes: added, already in the log, a
    // duplicate within the files, or not added.
    EXPECT_EQ(first.added + first.dup_log + first.dup_within + first.not_added, first.read) << r.out;
    // The log starts empty, so no record can already be in it.
    EXPECT_EQ(first.dup_log, 0) << r.out;
    // count_rows reads the log itself, so the report's Added count is checked against what was
    // really stored.
    EXPECT_EQ(count_rows(log), first.added);
    // Each record that is not added must be listed with a reason.
    EXPECT_EQ(static_cast<long long>(first.reasons.size()), first.not_added) << r.out;
    long long kept_but_not_added = 0;
    for (const std::string& reason : first.reasons) {
        // These reasons cover records the restore drops as well, so they do not count toward
        // f.kept.
        const bool restore_drops = reason == "no callsign" || reason == "no time" || reason == "no usable time" ||
                                   reason.rfind("the file ends inside this record", 0) == 0;
        if (!restore_drops) ++kept_but_not_added;
        // Any other reason must concern the date. A record the restore keeps may therefore be
        // refused by the import only for want of a usable date.
        EXPECT_TRUE(restore_drops || reason == "no date" || reason == "no usable date") << reason;
    }
    // For "12-cqgma-broken-tags.adi" (1 record, 0 kept) the sum must be 0. That leaves not_added
    // at 1, and its reason must be one the restore drops.
    EXPECT_EQ(first.added + first.dup_within + kept_but_not_added, f.kept) << r.out;

    // The log's bytes are taken before the second import so they can be compared byte for byte
    // afterwards.
    const std::string before = read_file(log);
    r = import({"--operator", "k1op", dir.path().string(), corpus(f.name)});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Counts second = counts_of(r.out);
    EXPECT_EQ(second.read, f.records);
    EXPECT_EQ(second.added, 0) << r.out;
    // After the first run, both the rows it added and the records it left out as copies of them
    // match the log. For the second run they all count as already in the log.
    EXPECT_EQ(second.dup_log, first.added + first.dup_within) << r.out;
    EXPECT_EQ(second.dup_within, 0) << r.out;
    EXPECT_EQ(read_file(log), before) << "a run that adds nothing leaves the log's bytes alone";
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImportCorpus,
    ::testing::Values(CorpusFile{"01-wsjtx-jt65-2015.adi", 74, 74}, CorpusFile{"02-xlog-2.0.11.adi", 425, 425},
                      CorpusFile{"03-lotw-qsl-download-crlf.adi", 4, 4}, CorpusFile{"04-lotw-empty-report.adi", 0, 0},
                      CorpusFile{"06-adif-316-test-qsos.adi", 6191, 6191}, CorpusFile{"07-log4om-2.22.adi", 122, 122},
                      CorpusFile{"08-n3fjp-aclog-7.0.5.adi", 438, 438}, CorpusFile{"09-skcclogger.adi", 15, 15},
                      CorpusFile{"10-fle-sota.adi", 25, 25}, CorpusFile{"11-minos-vhf-contest.adi", 45, 45},
                      CorpusFile{"12-cqgma-broken-tags.adi", 1, 0}, CorpusFile{"13-loghx-bad-lengths.adi", 1, 1},
                      CorpusFile{"14-sat-csn-short-header-length.adi", 24, 24},
                      CorpusFile{"15-pota-no-header.adi", 49, 49}, CorpusFile{"16-lotw-dxcc-report-no-time.adi", 1, 0},
                      CorpusFile{"17-qrz-logbook-utf8-bytes.adi", 114, 114}, CorpusFile{"18-qlog-typed.adi", 1, 1},
                      CorpusFile{"24-pyadif-two-headers-malformed.adi", 5, 2},
                      CorpusFile{"25-adifmt-comments-fixture.adi", 2, 0}),
    [](const auto& info) {
        // Builds the test name by cutting at the first dot and turning dashes into underscores,
        // since parameter names may hold only letters, digits and underscores. For example
        // "02-xlog-2.0.11.adi" becomes "f02_xlog_2".
        std::string n = info.param.name;
        n = n.substr(0, n.find('.'));
        for (char& c : n)
            if (c == '-') c = '_';
        return "f" + n;
    });

// The length is value.size(), a count of bytes. For example adi_field("BAND", "20m") gives
// "<BAND:3>20m", and multi-byte UTF-8 counts each byte.
std::string adi_field(const std::string& name, const std::string& value) {
    return "<" + name + ":" + std::to_string(value.size()) + ">" + value;
}

// One record: call, date, time, band, mode and optionally a submode.
std::string adi_record(const std::string& call, const std::string& date, const std::string& time,
                       const std::string& band, const std::string& mode, const std::string& submode = "") {
    std::string r = adi_field("CALL", call) + adi_field("QSO_DATE", date) + adi_field("TIME_ON", time) +
                    adi_field("BAND", band) + adi_field("MODE", mode);
    // An empty submode writes no SUBMODE field at all, rather than one of length 0.
    if (!submode.empty()) r += adi_field("SUBMODE", submode);
    // Each record ends with <EOR> and a newline. Callers may concatenate records directly.
    return r + "<EOR>\n";
}

struct WindowCase {
    const char* name;
    std::string record;      // against a log holding K1ABC 2024/05/01 12:00:30 20m USB
    // Whether the import must count the record as already in the log.
    bool duplicate;
    // Passed verbatim as the --window argument.
    const char* window = "1";
};

class ImportWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(ImportWindow, DuplicateOfTheLogOrNot) {
    const WindowCase& c = GetParam();
    TempDir dir("import-window");
    const std::string log = dir.file("Contacts.DB");
    create_log(log);
    // Besides the target contact, the log holds a row that differs only by one callsign letter and
    // ten seconds, and one a day later in CW. A match on either would wrongly count a record as a
    // duplicate.
    insert_rows(log, {make_row({{Column::Date, "2024/05/01"}, {Column::Time, "12:00:30"}, {Column::Callsign, "K1ABC"},
                                {Column::Band, "20m"}, {Column::Mode, "USB"}}),
                      // Neighbours in the index that must not count.
                      make_row({{Column::Date, "2024/05/01"}, {Column::Time, "12:00:40"}, {Column::Callsign, "K1ABD"},
                                {Column::Band, "20m"}, {Column::Mode, "USB"}}),
                      make_row({{Column::Date, "2024/05/02"}, {Column::Time, "12:00:30"}, {Column::Callsign, "K1ABC"},
                                {Column::Band, "20m"}, {Column::Mode, "CW"}})});
    // The input file is a bare <EOH> header followed by the one record.
    write_file(dir.file("in.adi"), "<EOH>\n" + c.record);
    const RunResult r = import({"--window", c.window, dir.path().string(), dir.file("in.adi")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Counts n = counts_of(r.out);
    EXPECT_EQ(n.dup_log, c.duplicate ? 1 : 0) << r.out;
    EXPECT_EQ(n.added, c.duplicate ? 0 : 1) << r.out;
    // The log held three rows before the run; a fourth appears only when the record is not a
    // duplicate.
    EXPECT_EQ(count_rows(log), c.duplicate ? 3 : 4);
}

// The cases fit a window counted in minutes with an inclusive bound. 12:01:30 is 60 s from
// 12:00:30 and counts, while 12:01:31 and 11:59:29 (61 s away) do not. A four-character time reads
// as whole minutes at :00, so 1200 and 1201 are 30 s away, while 1159 is 90 s away. Window 5
// accepts 1205 (270 s) and refuses 12:05:31 (301 s). Case is ignored. SSB, alone or with either
// submode, matches USB, but CW does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportWindow,
    ::testing::Values(WindowCase{"same_second", adi_record("K1ABC", "20240501", "120030", "20m", "SSB", "USB"), true},
                      WindowCase{"no_seconds_inside", adi_record("K1ABC", "20240501", "1201", "20m", "USB"), true},
                      WindowCase{"no_seconds_before", adi_record("K1ABC", "20240501", "1200", "20m", "USB"), true},
                      WindowCase{"minute_after", adi_record("K1ABC", "20240501", "120130", "20m", "USB"), true},
                      WindowCase{"past_a_minute", adi_record("K1ABC", "20240501", "120131", "20m", "USB"), false},
                      WindowCase{"minute_before_less_one", adi_record("K1ABC", "20240501", "115929", "20m", "USB"), false},
                      WindowCase{"no_seconds_outside", adi_record("K1ABC", "20240501", "1159", "20m", "USB"), false},
                      WindowCase{"window_0_same", adi_record("K1ABC", "20240501", "120030", "20m", "USB"), true, "0"},
                      WindowCase{"window_0_second_off", adi_record("K1ABC", "20240501", "120031", "20m", "USB"), false, "0"},
                      WindowCase{"window_5", adi_record("K1ABC", "20240501", "1205", "20m", "USB"), true, "5"},
                      WindowCase{"window_5_outside", adi_record("K1ABC", "20240501", "120531", "20m", "USB"), false, "5"},
                      WindowCase{"callsign_case", adi_record("k1abc", "20240501", "120030", "20M", "usb"), true},
                      WindowCase{"mode_for_submode", adi_record("K1ABC", "20240501", "120030", "20m", "SSB"), true},
                      WindowCase{"other_submode", adi_record("K1ABC", "20240501", "120030", "20m", "SSB", "LSB"), true},
                      WindowCase{"other_mode", adi_record("K1ABC", "20240501", "120030", "20m", "CW"), false},
                      WindowCase{"other_band", adi_record("K1ABC", "20240501", "120030", "40m", "USB"), false},
                      WindowCase{"other_date", adi_record("K1ABC", "20240502", "120030", "20m", "USB"), false},
                      WindowCase{"other_call", adi_record("K1ABE", "20240501", "120030", "20m", "USB"), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Duplicates inside the files: within one file and across two, and kept
// with --keep-duplicates.
TEST(ImportWithinFiles, LaterRecordsOfTheSameContactAreLeftOut) {
    TempDir dir("import-within");
    const std::string log = dir.file("Contacts.DB");
    create_log(log);
    // No file has a header. The expected counts fit a one-minute window: 12:00:45 falls within a
    // minute of 12:00, and b's 12:01:59 within a minute of 12:02, leaving 12:00 and 12:02 added.
    write_file(dir.file("a.adi"), adi_record("W1AW", "20240501", "1200", "20m", "SSB", "USB") +
                                      adi_record("w1aw", "20240501", "120045", "20M", "LSB") +
                                      adi_record("W1AW", "20240501", "1202", "20m", "SSB"));
    write_file(dir.file("b.adi"), adi_record("W1AW", "20240501", "120159", "20m", "SSB"));
    RunResult r = import({dir.path().string(), dir.file("a.adi"), dir.file("b.adi")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Counts n = counts_of(r.out);
    EXPECT_EQ(n.read, 4);
    EXPECT_EQ(n.added, 2) << r.out;
    EXPECT_EQ(n.dup_within, 2) << r.out;
    EXPECT_EQ(count_rows(log), 2);

    // A fresh log is needed because the first one now holds the two rows added above.
    TempDir keep("import-within-keep");
    create_log(keep.file("Contacts.DB"));
    r = import({"--keep-duplicates", keep.path().string(), dir.file("a.adi"), dir.file("b.adi")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    n = counts_of(r.out);
    // With --keep-duplicates all four records are stored. The within-files count is still
    // reported, through the wording matched in counts_of.
    EXPECT_EQ(n.added, 4) << r.out;
    EXPECT_EQ(n.dup_within, 2) << r.out;
    EXPECT_NE(r.out.find("Duplicates added (--keep-duplicates): 2"), std::string::npos) << r.out;
    EXPECT_EQ(count_rows(keep.file("Contacts.DB")), 4);
}

// Rows are stored 32 to a statement, and records cross from the reading
// thread in batches whose storage is used again: with duplicates left out,
// rows wait for their group across batches. Every stored row must keep its
// own values (long and short, empty and not) whatever batch it came in.
TEST(ImportWithinFiles, RowsWaitingAcrossBatchesKeepTheirValues) {
    TempDir dir("import-across-batches");
    const std::string log = dir.file("Contacts.DB");
    create_log(log);
    // A fixed seed makes the same file on every run.
    std::mt19937 rng(20261215);
    std::string file, previous;
    std::vector<std::array<std::string, 3>> expected;  // callsign, name, remarks
    for (int i = 0; i < 3000; ++i) {
        // About three records in ten repeat the previous one byte for byte. The first record never
        // does, because previous is still empty.
        if (!previous.empty() && rng() % 10 < 3) {
            file += previous;  // the same contact again: left out
            continue;
        }
        char time[7];
        // The hour is i/60 % 24 and the minute is i % 60, so i = 125 gives "020500". Times repeat
        // once i passes 1440, but the callsign built from i keeps distinct records apart.
        std::snprintf(time, sizeof time, "%02d%02d00", i / 60 % 24, i % 60);
        const std::string call = "K" + std::to_string(i) + "AB";
        // The name is i % 40 copies of one letter, so it is empty whenever i is a multiple of 40.
        const std::string name(static_cast<std::size_t>(i % 40), static_cast<char>('a' + i % 26));
        // Remarks are empty for multiples of 3. Those records then carry no COMMENT field at all.
        const std::string remarks = i % 3 ? "remark " + std::to_string(i) : "";
        std::string record = adi_field("CALL", call) + adi_field("QSO_DATE", "20240501") + adi_field("TIME_ON", time) +
                             adi_field("BAND", "20m") + adi_field("MODE", "SSB") + adi_field("NAME", name);
        if (!remarks.empty()) record += adi_field("COMMENT", remarks);
        record += "<EOR>\n";
        file += record;
        previous = record;
        // Only distinct records are expected, because the repeats take the continue above and skip
        // this line.
        expected.push_back({call, name, remarks});
    }
    write_file(dir.file("a.adi"), file);
    RunResult r = import({"--operator", "K1OP", dir.path().string(), dir.file("a.adi")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Every distinct record must be added and every repeat left out.
    EXPECT_EQ(counts_of(r.out).added, static_cast<long long>(expected.size())) << r.out;
    std::vector<std::array<std::string, 3>> stored;
    for (const ContactRow& row : read_rows(log)) stored.push_back({row[Column::Callsign], row[Column::Name], row[Column::Remarks]});
    // Both lists are sorted, because the order of rows in the log is not part of what is checked.
    std::sort(stored.begin(), stored.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected);
}

// The log in `dir` exported by qsoexport to export.adi and to `file`; the
// ADI restored by qsoreplay into one empty log, `file` imported by qsoimport
// into another: the two logs' rows.
std::pair<std::vector<ContactRow>, std::vector<ContactRow>> export_restore_import(
    const TempDir& dir, const std::string& file, const std::vector<std::string>& import_options) {
    RunResult r;
    // Exports twice: export.adi feeds qsoreplay and `file` feeds the import. When file is
    // "export.adi", the same path is written twice.
    for (const std::string& exported : {std::string("export.adi"), file}) {
        RunOptions o;
        o.args = {dir.path().string(), dir.file(exported)};
        // Both exports run under the same fixed SOURCE_DATE_EPOCH.
        o.env["SOURCE_DATE_EPOCH"] = "0";
        r = run(bin("qsoexport"), o);
        // EXPECT rather than ASSERT is used here, because gtest's ASSERT macros can only be used
        // in functions returning void.
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    const fs::path restored = dir.path() / "restored", imported = dir.path() / "imported";
    fs::create_directory(restored);
    fs::create_directory(imported);
    create_log((restored / "Contacts.DB").string());
    create_log((imported / "Contacts.DB").string());
    // qsoreplay is given only the directory, so the export is placed in it under the name
    // SysBackup.adi.
    fs::copy_file(dir.file("export.adi"), restored / "SysBackup.adi");
    RunOptions replay;
    replay.args = {restored.string()};
    // Standard input carries K1OP, the same operator the import is given below.
    replay.stdin_text = "K1OP\n";
    r = run(bin("qsoreplay"), replay);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> args = import_options;
    // Options come first, then the operator, the target log's directory and the exported file.
    args.insert(args.end(), {"--operator", "K1OP", imported.string(), dir.file(file)});
    r = import(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return {sorted_rows((restored / "Contacts.DB").string()), sorted_rows((imported / "Contacts.DB").string())};
}

void expect_same_rows(const std::vector<ContactRow>& restored, const std::vector<ContactRow>& imported) {
    // Sizes are asserted first, so the loop below never indexes past the end of imported.
    ASSERT_EQ(imported.size(), restored.size());
    for (std::size_t i = 0; i < restored.size(); ++i) {
        // Each column listed in adif::kFields is compared, and a mismatch names its row and
        // column.
        for (const adif::Field& f : adif::kFields) {
            EXPECT_EQ(imported[i][f.column], restored[i][f.column]) << "row " << i << " " << f.column_name;
        }
    }
}

// Other loggers' contacts, imported, exported and imported again: the rows a
// restore of the export gives.
TEST(ImportExport, ImportedExportEqualsRestoredExport) {
    TempDir dir("import-export");
    create_log(dir.file("Contacts.DB"));
    // The three corpus files give more than 6000 rows; file 06 alone holds 6191 records.
    const RunResult r = import({"--operator", "K1OP", dir.path().string(), corpus("06-adif-316-test-qsos.adi"),
                                corpus("07-log4om-2.22.adi"), corpus("17-qrz-logbook-utf8-bytes.adi")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_GT(count_rows(dir.file("Contacts.DB")), 6000);
    for (const char* file : {"export.adi", "export.adx"}) {
        SCOPED_TRACE(file);
        const auto [restored, imported] = export_restore_import(dir, file, {});
        // Each row of the source log must come back through the import.
        EXPECT_EQ(static_cast<long long>(imported.size()), count_rows(dir.file("Contacts.DB")));
        expect_same_rows(restored, imported);
        // Both directories are removed so the next format starts from empty logs.
        fs::remove_all(dir.path() / "restored");
        fs::remove_all(dir.path() / "imported");
    }
}

// An ADX file of another logger: the _INTL forms fill the columns, the
// station's callsign stands in for the operator, and the fields without a
// column (standard, user-defined and other programs' application fields)
// are counted with an example.
TEST(ImportAdx, IntlFormsAndFieldsWithoutAColumn) {
    TempDir dir("import-adx");
    create_log(dir.file("Contacts.DB"));
    // The file starts with a UTF-8 byte order mark and uses CRLF line ends. Record one has both
    // NAME and NAME_INTL, record two has an empty SIG_INFO before a filled one and a lower-case
    // app tag, and record three has no band or mode.
    write_file(dir.file("other.adx"),
               "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "<ADX><HEADER><PROGRAMID>Other</PROGRAMID><USERDEF FIELDID=\"1\" TYPE=\"S\">EXCH</USERDEF></HEADER>"
               "<RECORDS>"
               "<RECORD><CALL>DL1ABC</CALL><QSO_DATE>20240501</QSO_DATE><TIME_ON>1200</TIME_ON><BAND>20M</BAND>"
               "<MODE>SSB</MODE><SUBMODE>USB</SUBMODE><NAME>Jurgen</NAME><NAME_INTL>J\xC3\xBCrgen</NAME_INTL>"
               "<QTH_INTL>K\xC3\xB6ln</QTH_INTL><COMMENT_INTL>Gr\xC3\xBC\xC3\x9F" "e</COMMENT_INTL>"
               "<ADDRESS_INTL>Stra\xC3\x9F" "e 1&#13;&#10;K\xC3\xB6ln</ADDRESS_INTL>"
               "<STATION_CALLSIGN>N0ST</STATION_CALLSIGN><SIG>POTA</SIG><SIG_INFO>K-0817</SIG_INFO>"
               "<APP PROGRAMID=\"LOG4OM\" FIELDNAME=\"QSO_ID\" TYPE=\"S\">17</APP>"
               "<USERDEF FIELDNAME=\"EXCH\">5NN 14</USERDEF></RECORD>"
               "<RECORD><CALL>F5XYZ</CALL><QSO_DATE>20240501</QSO_DATE><TIME_ON>120500</TIME_ON><BAND>40m</BAND>"
               "<MODE>CW</MODE><OPERATOR>K9XX</OPERATOR><STATION_CALLSIGN>N0ST</STATION_CALLSIGN>"
               "<SIG_INFO></SIG_INFO><SIG_INFO>K-0001</SIG_INFO><app programid=\"log4om\" fieldname=\"qso_id\">18</app>"
               "<APP PROGRAMID=\"N1MM\" FIELDNAME=\"RUN1RUN2\">1</APP></RECORD>"
               "<RECORD><CALL>G0AAA</CALL><QSO_DATE>20240502</QSO_DATE><TIME_ON>0800</TIME_ON></RECORD>"
               "</RECORDS></ADX>\r\n");
    const RunResult r = import({"--operator", "K1OP", dir.path().string(), dir.file("other.adx")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Records read: 3"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nAdded: 3\n"), std::string::npos) << r.out;
    // The 5 is the number of distinct names listed. Application fields are grouped by program, and
    // the lower-case log4om tag joins LOG4OM to give a count of 2. Each example is the first value
    // seen.
    EXPECT_NE(r.out.find("Fields without a column in the log: 5\n"
                         "  EXCH 1 (e.g. 5NN 14)\n"
                         "  SIG 1 (e.g. POTA)\n"
                         "  SIG_INFO 2 (e.g. K-0817)\n"
                         "  Application fields of LOG4OM:\n"
                         "    APP_LOG4OM_QSO_ID 2 (e.g. 17)\n"
                         "  Application fields of N1MM:\n"
                         "    APP_N1MM_RUN1RUN2 1 (e.g. 1)\n"),
              std::string::npos)
        << r.out;
    const std::vector<ContactRow> rows = sorted_rows(dir.file("Contacts.DB"));
    // The assertions take the sorted order to be DL1ABC, F5XYZ, then G0AAA.
    ASSERT_EQ(rows.size(), 3u);
    const ContactRow& dl = rows[0];
    EXPECT_EQ(dl[Column::Callsign], "DL1ABC");
    EXPECT_EQ(dl[Column::Date], "2024/05/01");
    // A four-character TIME_ON gains ":00" seconds, and the date gains slashes.
    EXPECT_EQ(dl[Column::Time], "12:00:00");
    EXPECT_EQ(dl[Column::Band], "20m");
    // The submode is stored in the Mode column in place of SSB.
    EXPECT_EQ(dl[Column::Mode], "USB");
    // The _INTL form wins over the plain NAME the same record carries.
    EXPECT_EQ(dl[Column::Name], "J\xC3\xBCrgen");
    EXPECT_EQ(dl[Column::City], "K\xC3\xB6ln");
    EXPECT_EQ(dl[Column::Remarks], "Gr\xC3\xBC\xC3\x9F" "e");
    // The XML character references &#13;&#10; arrive as a CR LF pair inside the stored address.
    EXPECT_EQ(dl[Column::Address], "Stra\xC3\x9F" "e 1\r\nK\xC3\xB6ln");
    // With no OPERATOR field, STATION_CALLSIGN fills the operator. Record two's OPERATOR K9XX wins
    // over its station callsign. Record three has neither field and falls back to --operator.
    EXPECT_EQ(dl[Column::Operator], "N0ST");
    EXPECT_EQ(rows[1][Column::Operator], "K9XX");
    EXPECT_EQ(rows[2][Column::Operator], "K1OP");
}

// Hostile values in every column (every byte value, tag-like text, line
// breaks, blanks) through export, then restore and import side by side.
TEST(ImportExport, HostileValuesComeBackAsTheRestoreGivesThem) {
    // A fixed seed makes the same hostile values on every run.
    std::mt19937 rng(20261215);
    // The pieces include ADIF tags, each kind of line break, blanks, XML-special text, bytes that
    // are not valid UTF-8, control characters and a lone "0".
    const std::vector<std::string> pieces = {"<eor>", "<call:4>W1AW", "<EOH>", "\r\n", "\n", "\r", "\r\r\n", " ",
                                             "\t", "<", ">", ":", "\xc3\xa9", "\xe2\x82\xac", "\xff", "\x80", "&amp;",
                                             "]]>", "<APP_QSOTOOLS_DATE:3>bad", "\x01", "\x7f", "0"};
    // A value has between 0 and max-1 parts. Each part is a random piece with a one-in-three
    // chance, otherwise a random byte. hostile(12) can therefore return an empty string.
    auto hostile = [&](int max) {
        std::string v;
        const int n = static_cast<int>(rng() % static_cast<unsigned>(max));
        for (int i = 0; i < n; ++i) {
            if (rng() % 3 == 0) v += pieces[rng() % pieces.size()];
            else v += static_cast<char>(rng() % 256);
        }
        return v;
    };
    std::vector<ContactRow> rows;
    for (int i = 0; i < 400; ++i) {
        ContactRow row;
        for (const adif::Field& f : adif::kFields) row[f.column] = hostile(12);
        // Plain values now and then, so that the standard fields are taken too.
        if (i % 3 == 0) row[Column::Date] = "2024/05/0" + std::to_string(1 + i % 9);
        if (i % 3 == 1) row[Column::Time] = "12:3" + std::to_string(i % 10) + ":00";
        if (i % 4 == 0) row[Column::Mode] = i % 8 ? "USB" : "cw";
        // A contact without a date is refused by the import and kept by the
        // restore as "//": each contact here has one.
        row[Column::Date] += "x";
        rows.push_back(row);
    }
    // Every byte value in every column, one contact per byte.
    for (int b = 0; b < 256; ++b) {
        ContactRow row;
        // Every column is "v", the byte, then "w", so no value is empty and the byte sits between
        // two letters.
        for (const adif::Field& f : adif::kFields) row[f.column] = "v" + std::string(1, static_cast<char>(b)) + "w";
        // The byte stands in the tens-of-seconds place; b = '3' gives "12:00:30".
        row[Column::Time] = "12:00:" + std::string(1, static_cast<char>(b)) + "0";
        rows.push_back(row);
    }
    TempDir dir("import-hostile");
    create_log(dir.file("Contacts.DB"));
    // The rows go straight into the log, not through the import, so the export sees exactly these
    // values.
    insert_rows(dir.file("Contacts.DB"), rows);
    for (const char* file : {"export.adi", "export.adx"}) {
        SCOPED_TRACE(file);
        // --keep-duplicates makes the import store every contact, even those its duplicate check
        // would match. The side-by-side comparison needs that.
        const auto [restored, imported] = export_restore_import(dir, file, {"--keep-duplicates"});
        // The rows come from 656 inserted contacts, and more than 300 must survive the restore.
        EXPECT_GT(restored.size(), 300u);
        expect_same_rows(restored, imported);
        fs::remove_all(dir.path() / "restored");
        fs::remove_all(dir.path() / "imported");
    }
}

// A log with contacts, and a file of new ones (one a duplicate).
void make_log_and_file(const TempDir& dir, int records) {
    // The log holds one contact, K1ABC on 20m CW. The file's first record repeats it, then
    // `records` new W callsigns follow.
    create_log(dir.file("Contacts.DB"));
    insert_rows(dir.file("Contacts.DB"),
                {make_row({{Column::Date, "2024/05/01"}, {Column::Time, "12:00:00"}, {Column::Callsign, "K1ABC"},
                           {Column::Band, "20m"}, {Column::Mode, "CW"}})});
    std::string text = "<ADIF_VER:5>3.1.6<EOH>\n" + adi_record("K1ABC", "20240501", "1200", "20m", "CW");
    for (int i = 0; i < records; ++i) {
        text += adi_record("W" + std::to_string(i), "20240601", "1200", "40m", "SSB") + adi_field("COMMENT", std::string(200, 'c'));
    }
    write_file(dir.file("new.adi"), text);
}

// Imports the same file twice, first as a dry run and then for real, so the two reports can be
// compared.
TEST(ImportDryRun, ReportsTheSameAndLeavesTheLogsBytes) {
    TempDir dir("import-dry");
    make_log_and_file(dir, 50);
    const std::string before = read_file(dir.file("Contacts.DB"));
    const RunResult dry = import({"--dry-run", dir.path().string(), dir.file("new.adi"), dir.file("new.adi")});
    ASSERT_EQ(dry.exit_code, 0) << dry.err;
    EXPECT_EQ(read_file(dir.file("Contacts.DB")), before);
    // No SQLite rollback journal may be left beside the log either.
    EXPECT_FALSE(fs::exists(dir.file("Contacts.DB-journal")));
    const RunResult real = import({dir.path().string(), dir.file("new.adi"), dir.file("new.adi")});
    ASSERT_EQ(real.exit_code, 0) << real.err;
    // The dry run must report the same counts, with one extra closing line.
    EXPECT_EQ(dry.out, real.out + "Dry run: the log was not changed.\n");
    const Counts n = counts_of(real.out);
    EXPECT_EQ(n.added, 50);
    // The K1ABC record in each copy of the file matches the log's row.
    EXPECT_EQ(n.dup_log, 2);  // once in each file
    // The second copy's 50 new records match the first copy's.
    EXPECT_EQ(n.dup_within, 50);
    // 1 existing row plus 50 new ones.
    EXPECT_EQ(count_rows(dir.file("Contacts.DB")), 51);
}

// A failure part way through: the log keeps its bytes, the run exits 1
// saying why.
struct FailureCase {
    const char* name;
    std::string second_file;  // read after a good file
    std::string limit_kb;     // a file-size limit for the child, or empty
    std::string says;
};

class ImportFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ImportFailure, LeavesTheLogAsItWas) {
    const FailureCase& c = GetParam();
    TempDir dir("import-fail");
    // 20000 records make the pending write large enough to break the file-size limit in that case.
    make_log_and_file(dir, 20000);
    write_file(dir.file("second.adi"), c.second_file);
    const std::string before = read_file(dir.file("Contacts.DB"));
    RunOptions o;
    // Under sh -c, "$0" is qsoimport's path and "$@" its arguments. exec replaces the shell, so
    // the exit code is qsoimport's and a limit set before it binds qsoimport itself.
    std::string command = "exec \"$0\" \"$@\"";
    if (!c.limit_kb.empty()) command = "ulimit -f " + c.limit_kb + " && " + command;
    o.args = {"-c", command, bin("qsoimport"), dir.path().string(), dir.file("new.adi"), dir.file("second.adi")};
    const RunResult r = run("/bin/sh", o);
    // Exit code 1, a reason on standard error and nothing on standard output.
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the log was not changed"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // Both the bytes and the row count show that the good first file's contacts were not kept
    // either.
    EXPECT_EQ(read_file(dir.file("Contacts.DB")), before);
    EXPECT_EQ(count_rows(dir.file("Contacts.DB")), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportFailure,
    ::testing::Values(FailureCase{"length_beyond_reason", adi_record("N0A", "20240701", "1200", "20m", "CW") +
                                                              "<CALL:99999999999>x<EOR>", "", "second.adi: '99999999999' is not a valid integer value"},
                      FailureCase{"malformed_xml",
                                  "<?xml version=\"1.0\"?>\n<ADX><RECORDS>\n<RECORD><CALL>N0A</CALL><QSO_DATE>20240701"
                                  "</QSO_DATE><TIME_ON>1200</TIME_ON></RECORD>\n<RECORD><CALL>N0B</RECORDS></ADX>\n",
                                  "", "second.adi: line 4"},
                      // 4 MB of room: the new contacts (some 5 MB) do not fit.
                      FailureCase{"file_size_limit", adi_record("N0A", "20240701", "1200", "20m", "CW"), "4096", "Contacts.DB"}),
    [](const auto& info) { return std::string(info.param.name); });

// Logs that are refused before any file is read, and command lines of
// another shape.
TEST(ImportRefusals, LogsAndCommandLines) {
    TempDir dir("import-refuse");
    write_file(dir.file("in.adi"), adi_record("W1AW", "20240501", "1200", "20m", "CW"));
    fs::create_directory(dir.path() / "nolog");
    fs::create_directory(dir.path() / "readonly");
    create_log(dir.file("readonly/Contacts.DB"));
    fs::permissions(dir.file("readonly/Contacts.DB"), fs::perms::owner_read | fs::perms::group_read);
    fs::create_directory(dir.path() / "damaged");
    create_log_with_damaged_index(dir.file("damaged/Contacts.DB"));
    fs::create_directory(dir.path() / "good");
    create_log(dir.file("good/Contacts.DB"));
    // Exit code 1 stands for a log or input file that cannot be used, and 2 for a command line of
    // the wrong shape. The readonly and damaged cases expect SQLite's own messages. Passing the
    // directory as an input file must fail with "Is a directory".
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string says;
    } cases[] = {
        {{dir.file("nolog"), dir.file("in.adi")}, 1, "No contact log at"},
        {{dir.file("readonly"), dir.file("in.adi")}, 1, "attempt to write a readonly database"},
        {{dir.file("damaged"), dir.file("in.adi")}, 1, "database disk image is malformed"},
        {{dir.file("good"), dir.file("missing.adi")}, 1, "missing.adi"},
        {{dir.file("good"), dir.file("in.adi"), dir.path().string()}, 1, "Is a directory"},
        {{dir.file("good")}, 2, "usage: qsoimport"},
        {{}, 2, "usage: qsoimport"},
        {{"--window", "x", dir.file("good"), dir.file("in.adi")}, 2, "--window"},
        {{"--bogus", dir.file("good"), dir.file("in.adi")}, 2, "unknown option --bogus"},
    };
    for (const Case& c : cases) {
        // The good log's bytes are read again before each case. Any case that writes to it, even
        // one aimed at another log, is caught.
        const std::string before_good = read_file(dir.file("good/Contacts.DB"));
        const RunResult r = import(c.args);
        std::string line;
        // The command line is rebuilt so a failure message shows which case failed.
        for (const auto& a : c.args) line += " " + a;
        EXPECT_EQ(r.exit_code, c.exit_code) << line << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << line << "\n" << r.err;
        EXPECT_EQ(read_file(dir.file("good/Contacts.DB")), before_good) << line;
    }
    // Refusing a directory without a log must not create one there.
    EXPECT_FALSE(fs::exists(dir.file("nolog/Contacts.DB")));
}

}  // namespace
}  // namespace qso::test
