// A log exported by the real qsoexport and restored by the real qsoreplay
// into an empty log: a table of cases over every column (empty and NULL
// values, UTF-8 and Windows-1252 text, line breaks and tag-like text in every
// column, each kind of value that goes into an APP_QSOTOOLS_ field, the
// 17-column layout, a Paradox log as the source). Each contact comes back with
// the values the log held, but for what the export cannot keep (text as
// UTF-8, line breaks as CR LF, the standard's letter case and forms). Each
// log also goes through qsokeep and qsoreplay: a contact comes back from the
// export exactly when it comes back from the backup.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/contact_log.h"
#include "adif/field_table.h"
#include "tests/support/paradox_writer.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

namespace fs = std::filesystem;

constexpr char kTyped[] = "K1OP";

using Values = std::vector<std::pair<Column, std::string>>;

struct RoundTripCase {
    std::string name;
    Values stored;    // on top of a plain contact (date, time, callsign)
    Values restored;  // on top of that contact as it comes back
    bool kept = true;
    int columns = 22;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

ContactRow with(ContactRow row, const Values& values) {
    for (const auto& [column, value] : values) row[column] = value;
    return row;
}

ContactRow stored_row(const RoundTripCase& c) {
    return with(make_row({{Column::Date, "2024/05/01"}, {Column::Time, "12:00:00"}, {Column::Callsign, "W1AW"}}),
                c.stored);
}

ContactRow restored_row(const RoundTripCase& c) {
    return with(make_row({{Column::Date, "2024/05/01"},
                          {Column::Time, "12:00:00"},
                          {Column::Callsign, "W1AW"},
                          {Column::Operator, kTyped}}),
                c.restored);
}

RoundTripCase same(std::string name, Column column, std::string value) {
    return {std::move(name), {{column, value}}, {{column, value}}};
}

RoundTripCase becomes(std::string name, Column column, std::string value, std::string back) {
    return {std::move(name), {{column, std::move(value)}}, {{column, std::move(back)}}};
}

RoundTripCase dropped(std::string name, Column column, std::string value) {
    return {std::move(name), {{column, std::move(value)}}, {}, false};
}

std::vector<RoundTripCase> cases() {
    std::vector<RoundTripCase> t = {
        same("plain", Column::Remarks, ""),
        // Date: the standard form comes back as the log's form; the log's
        // own text of a date that is none.
        becomes("date_digits", Column::Date, "20240501", "2024/05/01"),
        same("date_no_day", Column::Date, "2024/02/30"),
        same("date_text", Column::Date, "1st May"),
        same("date_before_1930", Column::Date, "1929/12/31"),
        same("date_empty", Column::Date, ""),
        // Time: HHMMSS and HHMM come back as HH:MM:SS; a time that is no
        // time as the log held it, kept when a backup of it would be.
        becomes("time_hhmm", Column::Time, "12:30", "12:30:00"),
        becomes("time_digits4", Column::Time, "1230", "12:30:00"),
        becomes("time_digits6", Column::Time, "123045", "12:30:45"),
        becomes("time_blanks", Column::Time, " 12:30:45 ", "12:30:45"),
        same("time_hour_25", Column::Time, "25:00:00"),
        same("time_minute_60", Column::Time, "12:60"),
        same("time_words", Column::Time, "noon"),
        same("time_colons_anywhere", Column::Time, "1:2:3:4"),
        becomes("time_windows1252", Column::Time, "12:3\xe9", "12:3\xc3\xa9"),
        dropped("time_empty", Column::Time, ""),
        dropped("time_three", Column::Time, "1:2:3"),
        dropped("time_five", Column::Time, "12.30"),
        dropped("time_eight", Column::Time, "12:30:00:00"),
        // Callsign: one line of ASCII in CALL, anything else in its
        // application field; none at all drops the contact, as ever.
        same("call_small_letters", Column::Callsign, "w1aw/p"),
        same("call_utf8", Column::Callsign, "JOS\xc3\x89"),
        becomes("call_windows1252", Column::Callsign, "M\xdcLLER", "M\xc3\x9cLLER"),
        dropped("call_empty", Column::Callsign, ""),
        dropped("call_blank", Column::Callsign, "   "),
        becomes("call_control_inside", Column::Callsign, "W1\x01" "AW", "W1AW"),
        same("frequency", Column::Frequency, "14.074"),
        same("frequency_comma", Column::Frequency, "14,074"),
        same("frequency_unit", Column::Frequency, "7 MHz"),
        // Mode: MODE and SUBMODE give the submode; the log's long names come
        // back as the backup abbreviates them; letter case is the standard's.
        same("mode", Column::Mode, "SSB"),
        same("mode_submode", Column::Mode, "USB"),
        becomes("mode_submode_small", Column::Mode, "lsb", "LSB"),
        same("mode_submode_blank_inside", Column::Mode, "OLIVIA 8/250"),
        becomes("mode_small", Column::Mode, "cw", "CW"),
        becomes("mode_packet", Column::Mode, "PACKET", "PKT"),
        becomes("mode_pactor2", Column::Mode, "pactor2", "PAC"),
        same("mode_import_only", Column::Mode, "C4FM"),
        same("mode_none", Column::Mode, "Morse"),
        same("mode_none_small", Column::Mode, "usb-ish"),
        // Band: the standard's lower case; a band that is none as it was.
        same("band", Column::Band, "20m"),
        becomes("band_capitals", Column::Band, "70CM", "70cm"),
        same("band_none_keeps_capitals", Column::Band, "20 Meter"),
        same("dxcc", Column::DXCC, "291"),
        becomes("dxcc_leading_zeros", Column::DXCC, "0291", "291"),
        same("dxcc_too_big", Column::DXCC, "999"),
        same("dxcc_words", Column::DXCC, "USA"),
        same("rst", Column::His_RST, "599"),
        same("rst_sent", Column::My_RST, "5NN"),
        same("rst_utf8", Column::My_RST, "59\xc2\xb1"),
        same("name_utf8", Column::Name, "Jos\xc3\xa9"),
        becomes("name_windows1252", Column::Name, "M\xfcller \x80", "M\xc3\xbcller \xe2\x82\xac"),
        same("city", Column::City, "Newington"),
        same("county", Column::County, "CT,Hartford"),
        same("grid", Column::Grid, "FN31pr"),
        same("grid_odd", Column::Grid, "FN3"),
        same("state", Column::State, "CT"),
        same("qsl_sent", Column::QSL_S, "Y"),
        becomes("qsl_sent_small", Column::QSL_S, "q", "Q"),
        same("qsl_sent_none", Column::QSL_S, "Yes"),
        same("qsl_rcvd", Column::QSL_R, "N"),
        same("qsl_rcvd_import_only", Column::QSL_R, "V"),
        same("remarks_one_line", Column::Remarks, "Nice signal"),
        same("remarks_lines", Column::Remarks, "Nice signal\r\nQSB"),
        same("address", Column::Address, "1 Main St\r\nNewington CT"),
        becomes("address_windows1252", Column::Address, "Stra\xdf" "e 1\r\nK\xf6ln", "Stra\xc3\x9f" "e 1\r\nK\xc3\xb6ln"),
        same("net", Column::NetName, "Maritime Mobile"),
        same("operator", Column::Operator, "K9XX"),
        same("operator_small", Column::Operator, "k9xx"),
        becomes("operator_empty", Column::Operator, "", kTyped),
        same("qsl_via", Column::QSLInfo, "via W1AW"),
        // UTF-8 in a field without an _INTL twin stands in the ADI field.
        same("qsl_via_utf8", Column::QSLInfo, "B\xc3\xbcro"),
        becomes("qsl_via_windows1252", Column::QSLInfo, "B\xfcro", "B\xc3\xbcro"),
        same("county_utf8", Column::County, "Z\xc3\xbcrich"),
        same("qsl_message", Column::QSLMessage, "TNX QSO"),
        same("qsl_message_lines", Column::QSLMessage, "TNX QSO\r\n73"),
        same("qsl_message_utf8", Column::QSLMessage, "Danke sch\xc3\xb6n"),
        // What the export cannot keep: control characters, a tab, the form
        // of a line break, blanks at either end.
        becomes("control_left_out", Column::Name, "Jo\x01" "e\x7f", "Joe"),
        becomes("tab_becomes_blank", Column::Name, "Jo\te", "Jo e"),
        becomes("line_feed_becomes_cr_lf", Column::Remarks, "a\nb\rc", "a\r\nb\r\nc"),
        becomes("blanks_trimmed", Column::City, "  Newington \r\n", "Newington"),
        // Every column of a contact at once.
        {"every_column",
         {{Column::Frequency, "14.074"}, {Column::Mode, "FT4"}, {Column::Band, "20M"}, {Column::DXCC, "291"},
          {Column::His_RST, "-10"}, {Column::My_RST, "+05"}, {Column::Name, "Jos\xc3\xa9"}, {Column::City, "Newington"},
          {Column::County, "CT,Hartford"}, {Column::Grid, "FN31"}, {Column::State, "CT"}, {Column::QSL_S, "Y"},
          {Column::QSL_R, "R"}, {Column::Remarks, "First\r\nSecond"}, {Column::Address, "225 Main St\r\nNewington"},
          {Column::NetName, "ECARS"}, {Column::Operator, "K9XX"}, {Column::QSLMessage, "73"}},
         {{Column::Frequency, "14.074"}, {Column::Mode, "FT4"}, {Column::Band, "20m"}, {Column::DXCC, "291"},
          {Column::His_RST, "-10"}, {Column::My_RST, "+05"}, {Column::Name, "Jos\xc3\xa9"}, {Column::City, "Newington"},
          {Column::County, "CT,Hartford"}, {Column::Grid, "FN31"}, {Column::State, "CT"}, {Column::QSL_S, "Y"},
          {Column::QSL_R, "R"}, {Column::Remarks, "First\r\nSecond"}, {Column::Address, "225 Main St\r\nNewington"},
          {Column::NetName, "ECARS"}, {Column::Operator, "K9XX"}, {Column::QSLMessage, "73"}}},
        // The 17-column layout: no Address to QSLMessage; the restored
        // contact has the operator's callsign.
        {"short_layout", {{Column::Remarks, "Nice signal"}, {Column::Mode, "USB"}},
         {{Column::Remarks, "Nice signal"}, {Column::Mode, "USB"}}, true, 17},
    };
    // Line breaks, tag-like text and Windows-1252 text in every column: each
    // value that is not valid where it belongs comes back from its
    // application field as the log held it (as UTF-8).
    for (const adif::Field& f : adif::kFields) {
        const std::string column(f.column_name);
        std::string lines = "x\r\ny", tag = "<eor><call:4>W1AW", ansi = "\xc0\xe7\xe0", ansi_back = "\xc3\x80\xc3\xa7\xc3\xa0";
        if (f.column == Column::Time) {
            // Six characters once the colons are gone, so the contact stays.
            lines = "12\r\n00", tag = "<b>1:30", ansi = "12:3\xb0", ansi_back = "12:3\xc2\xb0";
        }
        if (f.column == Column::Callsign) lines = "W1\r\nAW";
        t.push_back(same("lines_in_" + column, f.column, lines));
        t.push_back(same("tag_text_in_" + column, f.column, tag));
        t.push_back(becomes("windows1252_in_" + column, f.column, ansi, ansi_back));
    }
    return t;
}

// Runs `program` on `dir` (with the operator's callsign on standard input
// where it asks for one) and fails the test unless it ends with 0.
void run_ok(const std::string& program, const std::vector<std::string>& args) {
    RunOptions o;
    o.args = args;
    o.stdin_text = std::string(kTyped) + "\n";
    o.env["SOURCE_DATE_EPOCH"] = "0";
    const RunResult r = run(bin(program), o);
    ASSERT_EQ(r.exit_code, 0) << program << ": " << r.err;
}

// The log in `dir` restored into an empty log from the file `program` makes
// of it (qsoexport's ADI or qsokeep's backup); the restored rows.
std::vector<ContactRow> restored_through(const TempDir& dir, const std::string& program) {
    const fs::path restored = dir.path() / ("from-" + program);
    fs::create_directory(restored);
    create_log((restored / "Contacts.DB").string());
    if (program == "qsoexport") {
        run_ok(program, {dir.path().string(), (restored / "SysBackup.adi").string()});
    } else {
        run_ok(program, {dir.path().string()});
        fs::copy_file(dir.file("SysBackup.adi"), restored / "SysBackup.adi");
    }
    run_ok("qsoreplay", {restored.string()});
    return read_rows((restored / "Contacts.DB").string());
}

// The cases of one layout go into one log, each contact marked by a column
// its case leaves alone; the mark finds it again after the round trip.
struct Marked {
    const RoundTripCase* c;
    Column mark;
    std::string id;
};

std::vector<Marked> marked(const std::vector<RoundTripCase>& table, int columns) {
    std::vector<Marked> out;
    for (const RoundTripCase& c : table) {
        if (c.columns != columns) continue;
        const std::size_t before = out.size();
        for (Column mark : {Column::QSLInfo, Column::State, Column::County}) {
            const auto uses = [mark](const Values& v) {
                return std::any_of(v.begin(), v.end(), [mark](const auto& p) { return p.first == mark; });
            };
            if (position(mark) >= columns || uses(c.stored) || uses(c.restored)) continue;
            out.push_back({&c, mark, "case " + std::to_string(out.size())});
            break;
        }
        EXPECT_EQ(out.size(), before + 1) << c.name << " leaves no column for its mark";
    }
    return out;
}

std::vector<ContactRow> with_marks(const std::vector<Marked>& cases, bool restored) {
    std::vector<ContactRow> rows;
    for (const Marked& m : cases) {
        ContactRow r = restored ? restored_row(*m.c) : stored_row(*m.c);
        r[m.mark] = m.id;
        rows.push_back(std::move(r));
    }
    return rows;
}

std::size_t count_marked(const std::vector<ContactRow>& rows, const Marked& m) {
    return static_cast<std::size_t>(
        std::count_if(rows.begin(), rows.end(), [&m](const ContactRow& r) { return r[m.mark] == m.id; }));
}

void expect_round_trip(const TempDir& dir, const std::vector<Marked>& cases) {
    const std::vector<ContactRow> exported = restored_through(dir, "qsoexport");
    const std::vector<ContactRow> backed_up = restored_through(dir, "qsokeep");
    const std::vector<ContactRow> expected = with_marks(cases, true);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Marked& m = cases[i];
        SCOPED_TRACE(m.c->name);
        const auto it = std::find_if(exported.begin(), exported.end(),
                                     [&m](const ContactRow& r) { return r[m.mark] == m.id; });
        EXPECT_EQ(count_marked(exported, m), m.c->kept ? 1u : 0u);
        if (m.c->kept && it != exported.end()) {
            for (const adif::Field& f : adif::kFields) EXPECT_EQ((*it)[f.column], expected[i][f.column]) << f.column_name;
        }
        EXPECT_EQ(count_marked(backed_up, m), count_marked(exported, m)) << "the backup keeps the contact otherwise";
    }
}

class ExportRoundTrip : public ::testing::TestWithParam<int> {};

TEST_P(ExportRoundTrip, EveryValueComesBack) {
    const int columns = GetParam();
    const std::vector<RoundTripCase> table = cases();
    const std::vector<Marked> batch = marked(table, columns);
    ASSERT_FALSE(batch.empty());
    TempDir dir("export-roundtrip");
    create_log_with_columns(dir.file("Contacts.DB"), columns);
    insert_rows(dir.file("Contacts.DB"), with_marks(batch, false));
    expect_round_trip(dir, batch);
}

// The old program's Paradox log as the source: the same contacts come back.
TEST_P(ExportRoundTrip, EveryValueComesBackFromAParadoxLog) {
    const int columns = GetParam();
    const std::vector<RoundTripCase> table = cases();
    const std::vector<Marked> batch = marked(table, columns);
    TempDir dir("export-roundtrip-px");
    px::TableLayout layout;
    layout.fields = px::log_fields(columns, 80, 1);
    std::vector<px::Row> rows;
    for (const ContactRow& r : with_marks(batch, false)) rows.emplace_back(r.values.begin(), r.values.begin() + columns);
    px::write_table(dir.path().string(), layout, rows);
    expect_round_trip(dir, batch);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ExportRoundTrip, ::testing::Values(22, 17),
                         [](const auto& info) { return std::to_string(info.param) + "_columns"; });

// Columns left NULL (as SQL can leave them) come back empty, as empty texts
// do, beside the values that were there.
TEST(ExportRoundTripNull, NullColumnsComeBackEmpty) {
    TempDir dir("export-roundtrip-null");
    create_log(dir.file("Contacts.DB"));
    exec_sql(dir.file("Contacts.DB"),
             "INSERT INTO Contacts (Date, Time, Callsign, Mode, Remarks, QSLInfo) "
             "VALUES ('2024/05/01', '12:00:00', 'W1AW', 'USB', 'a' || char(13, 10) || 'b', 'case 0')");
    const std::vector<RoundTripCase> table{{"null", {}, {{Column::Mode, "USB"}, {Column::Remarks, "a\r\nb"}}}};
    expect_round_trip(dir, marked(table, 22));
}

// Rows with one column empty in turn (and one with none empty) through
// export, restore into an empty log (no callsign typed, so an empty Operator
// stays empty) and export again: the restored rows are the exported ones and
// the second export is the first byte for byte. Only an empty Time or
// Callsign drops its contact, as a backup's restore does (cases above).
TEST(ExportRoundTripEmpty, EmptyColumnsComeBackEmpty) {
    const ContactRow full = with(make_row({}), {{Column::Date, "2024/05/01"},
                                                {Column::Time, "12:00:00"},
                                                {Column::Frequency, "14.074"},
                                                {Column::Mode, "USB"},
                                                {Column::Band, "20m"},
                                                {Column::DXCC, "291"},
                                                {Column::His_RST, "59"},
                                                {Column::My_RST, "57"},
                                                {Column::Name, "Jos\xc3\xa9"},
                                                {Column::City, "Newington"},
                                                {Column::County, "CT,Hartford"},
                                                {Column::Grid, "FN31pr"},
                                                {Column::State, "CT"},
                                                {Column::QSL_S, "Y"},
                                                {Column::QSL_R, "N"},
                                                {Column::Remarks, "First\r\nSecond"},
                                                {Column::Address, "225 Main St\r\nNewington"},
                                                {Column::NetName, "ECARS"},
                                                {Column::Operator, "K9XX"},
                                                {Column::QSLInfo, "via W1AW"},
                                                {Column::QSLMessage, "TNX QSO\r\n73"}});
    std::vector<ContactRow> rows;
    for (int empty = -1; empty < kColumnCount; ++empty) {
        ContactRow r = full;
        r[Column::Callsign] = "W" + std::to_string(empty + 2) + "AW";
        if (empty >= 0) {
            const Column c = adif::kFields[static_cast<std::size_t>(empty)].column;
            if (c == Column::Time || c == Column::Callsign) continue;
            r[c].clear();
        }
        rows.push_back(std::move(r));
    }
    TempDir dir("export-roundtrip-empty");
    create_log(dir.file("Contacts.DB"));
    insert_rows(dir.file("Contacts.DB"), rows);
    const fs::path restored = dir.path() / "restored";
    fs::create_directory(restored);
    create_log((restored / "Contacts.DB").string());
    run_ok("qsoexport", {dir.path().string(), (restored / "SysBackup.adi").string()});
    RunOptions o;
    o.args = {restored.string()};
    o.stdin_text = "\n";
    const RunResult r = run(bin("qsoreplay"), o);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    run_ok("qsoexport", {restored.string(), dir.file("again.adi")});

    const auto by_callsign = [](const ContactRow& a, const ContactRow& b) { return a[Column::Callsign] < b[Column::Callsign]; };
    std::vector<ContactRow> back = read_rows((restored / "Contacts.DB").string());
    std::sort(back.begin(), back.end(), by_callsign);
    std::sort(rows.begin(), rows.end(), by_callsign);
    ASSERT_EQ(back.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i][Column::Callsign]);
        for (const adif::Field& f : adif::kFields) EXPECT_EQ(back[i][f.column], rows[i][f.column]) << f.column_name;
    }
    EXPECT_EQ(read_file(dir.file("again.adi")), read_file((restored / "SysBackup.adi").string()));
}

}  // namespace
}  // namespace qso::test
