// qsoexport run on real logs, its ADI and ADX checked byte for byte: a table
// of cases over every column (empty and NULL values, UTF-8 and Windows-1252
// text, line breaks, tag-like text, every kind of value that is not valid
// ADIF, the 17-column layout), the same cases from Paradox tables, and the
// runs that fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/contact_log.h"
#include "tests/support/paradox_writer.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

namespace fs = std::filesystem;

// Passed as SOURCE_DATE_EPOCH so that both headers below carry a fixed CREATED_TIMESTAMP, its UTC
// form, and every case can be compared byte for byte.
constexpr const char* kEpoch = "1700000000";  // 2023-11-14 22:13:20 UTC

// Every line ends in CR LF, and the free text line comes before the first tag. The PROGRAMVERSION
// length is counted from the version string, so the header stays right for any version: a version
// "1.2.0" gives "<PROGRAMVERSION:5>1.2.0".
const std::string kAdiHeader =
    "ADIF export of a qsotools contact log, written by qsoexport " QSO_EXPECTED_VERSION "\r\n"
    "<ADIF_VER:5>3.1.6\r\n"
    "<PROGRAMID:8>QSOTOOLS\r\n"
    "<PROGRAMVERSION:" + std::to_string(std::string(QSO_EXPECTED_VERSION).size()) + ">" QSO_EXPECTED_VERSION "\r\n"
    "<CREATED_TIMESTAMP:15>20231114 221320\r\n"
    "<EOH>\r\n";

// The records of a case go between this text and kAdxEnd; expect_export joins the three, so an
// empty log expects these two texts alone.
const std::string kAdxHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<ADX>\r\n"
    "<HEADER>\r\n"
    "<ADIF_VER>3.1.6</ADIF_VER>\r\n"
    "<PROGRAMID>QSOTOOLS</PROGRAMID>\r\n"
    "<PROGRAMVERSION>" QSO_EXPECTED_VERSION "</PROGRAMVERSION>\r\n"
    "<CREATED_TIMESTAMP>20231114 221320</CREATED_TIMESTAMP>\r\n"
    "</HEADER>\r\n"
    "<RECORDS>\r\n";
const std::string kAdxEnd = "</RECORDS>\r\n</ADX>\r\n";

// One row of the table: the log is built from `rows`, then `sql`. The exact bytes that must follow
// each header are given, with the standard error. Both the SQLite suite and the Paradox suite run
// every case through expect_export.
struct ExportCase {
    const char* name;
    // The full layout has 22 columns; ShortLayout17Columns uses 17. The value goes to
    // create_log_with_columns and to px::log_fields.
    int columns = 22;
    std::vector<ContactRow> rows;
    // Run by exec_sql after insert_rows; a non-empty `sql` keeps the case out of paradox_cases.
    std::string sql;   // further rows inserted by hand (NULL values)
    // Everything after "<EOH>\r\n", each record ending "<EOR>\r\n"; empty for a log with no rows.
    std::string adi;   // the records of the ADI file
    // Only the RECORD lines between the header's <RECORDS> and </RECORDS>.
    std::string adx;   // the RECORD lines of the ADX file
    // Compared whole, so "" means the run must print nothing on standard error.
    std::string err;   // standard error of either run
    // Standard error of the ADI run where it differs from the ADX run's (`err`).
    std::optional<std::string> adi_err = std::nullopt;
};

// Lets gtest show a failing parameter by its case name instead of dumping all its bytes.
void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.name; }

// Cases append "Column count" pairs in column order. EveryKindOfInvalidValue expects "Date 2",
// because both of its rows hold a date the export cannot write as QSO_DATE, and "Time 1" because
// only the first row's time is out of range.
const char* const kNotValid = "qsoexport: values that are not valid ADIF, kept in APP_QSOTOOLS_ fields: ";

// The ADX form of an application field. The table uses TYPE "S" for plain text, "I" for non-ASCII
// text on one line, "M" for text with line breaks and "G" for non-ASCII text with line breaks.
// Those are the types the exporter is expected to write.
std::string app(const char* field, const char* type, const std::string& value) {
    return std::string("<APP PROGRAMID=\"QSOTOOLS\" FIELDNAME=\"") + field + "\" TYPE=\"" + type + "\">" + value + "</APP>";
}

// A function-local static, built on first call. The calls from INSTANTIATE_TEST_SUITE_P and
// paradox_cases can come during test registration, before main, and the static keeps them from
// reading an unbuilt vector.
const std::vector<ExportCase>& cases() {
    static const std::vector<ExportCase> all{
        {"EveryColumn", 22,
         {make_row({{Column::Date, "2024/03/01"}, {Column::Time, "12:34:56"}, {Column::Callsign, "W1AW"},
                    {Column::Frequency, "14.074"}, {Column::Mode, "USB"}, {Column::Band, "20M"},
                    {Column::DXCC, "291"}, {Column::His_RST, "59"}, {Column::My_RST, "57"},
                    {Column::Name, "Hiram"}, {Column::City, "Newington"}, {Column::County, "CT,Hartford"},
                    {Column::Grid, "FN31pr"}, {Column::State, "CT"}, {Column::QSL_S, "Y"}, {Column::QSL_R, "n"},
                    {Column::Remarks, "Nice QSO"}, {Column::Address, "225 Main St\r\nNewington"},
                    {Column::NetName, "Sunday net"}, {Column::Operator, "K1OP"}, {Column::QSLInfo, "via bureau"},
                    {Column::QSLMessage, "TNX 73"}})},
         "",
         "<QSO_DATE:8>20240301<TIME_ON:6>123456<CALL:4>W1AW<FREQ:6>14.074<MODE:3>SSB<SUBMODE:3>USB"
         "<BAND:3>20m<DXCC:3>291<RST_SENT:2>57<RST_RCVD:2>59<NAME:5>Hiram<QTH:9>Newington"
         "<CNTY:11>CT,Hartford<GRIDSQUARE:6>FN31pr<STATE:2>CT<QSL_SENT:1>Y<QSL_RCVD:1>N<COMMENT:8>Nice QSO"
         "<ADDRESS:22>225 Main St\r\nNewington<APP_QSOTOOLS_NET:10>Sunday net<OPERATOR:4>K1OP"
         "<QSL_VIA:10>via bureau<QSLMSG:6>TNX 73<EOR>\r\n",
         "<RECORD><QSO_DATE>20240301</QSO_DATE><TIME_ON>123456</TIME_ON><CALL>W1AW</CALL><FREQ>14.074</FREQ>"
         "<MODE>SSB</MODE><SUBMODE>USB</SUBMODE><BAND>20m</BAND><DXCC>291</DXCC><RST_SENT>57</RST_SENT>"
         "<RST_RCVD>59</RST_RCVD><NAME>Hiram</NAME><QTH>Newington</QTH><CNTY>CT,Hartford</CNTY>"
         "<GRIDSQUARE>FN31pr</GRIDSQUARE><STATE>CT</STATE><QSL_SENT>Y</QSL_SENT><QSL_RCVD>N</QSL_RCVD>"
         "<COMMENT>Nice QSO</COMMENT><ADDRESS>225 Main St&#13;&#10;Newington</ADDRESS>" +
             app("NET", "S", "Sunday net") +
             "<OPERATOR>K1OP</OPERATOR><QSL_VIA>via bureau</QSL_VIA><QSLMSG>TNX 73</QSLMSG></RECORD>\r\n",
         ""},
        {"EmptyAndBlankValuesLeftOut", 22,
         {make_row({{Column::Date, "2024/01/02"}, {Column::Time, "10:00"}, {Column::Callsign, "K1ABC"},
                    {Column::Name, "   "}, {Column::Remarks, " \t "}, {Column::Address, "\r\n\r\n"},
                    {Column::QSLMessage, ""}})},
         "",
         "<QSO_DATE:8>20240102<TIME_ON:4>1000<CALL:5>K1ABC<EOR>\r\n",
         "<RECORD><QSO_DATE>20240102</QSO_DATE><TIME_ON>1000</TIME_ON><CALL>K1ABC</CALL></RECORD>\r\n",
         ""},
        {"NullValues", 22, {},
         "INSERT INTO Contacts (Date, Callsign) VALUES ('2024/01/03', 'N0NE');"
         "INSERT INTO Contacts (Date, Time, Callsign, Name) VALUES (NULL, NULL, NULL, NULL);",
         "<EOR>\r\n<QSO_DATE:8>20240103<CALL:4>N0NE<EOR>\r\n",
         "<RECORD></RECORD>\r\n<RECORD><QSO_DATE>20240103</QSO_DATE><CALL>N0NE</CALL></RECORD>\r\n",
         ""},
        {"AllEmptyRow", 22, {make_row({})}, "", "<EOR>\r\n", "<RECORD></RECORD>\r\n", ""},
        {"Utf8AndWindows1252", 22,
         {make_row({{Column::Date, "2024/01/04"}, {Column::Callsign, "\xC3\x98Z1A"}, {Column::Name, "J\xC3\xB6rg"},
                    {Column::City, "K\xF8" "benhavn"}, {Column::State, "Z\xFCrich"}, {Column::Remarks, "caf\xE9 \x80"},
                    {Column::Address, "Stra\xC3\x9F" "e 1"}, {Column::QSLMessage, "\xE2\x80\x9C" "73\xE2\x80\x9D"}})},
         "",
         "<QSO_DATE:8>20240104<CALL:5>\xC3\x98Z1A<NAME:5>J\xC3\xB6rg<QTH:10>K\xC3\xB8" "benhavn"
         "<STATE:7>Z\xC3\xBCrich<COMMENT:9>caf\xC3\xA9 \xE2\x82\xAC<ADDRESS:9>Stra\xC3\x9F" "e 1"
         "<QSLMSG:8>\xE2\x80\x9C" "73\xE2\x80\x9D<EOR>\r\n",
         "<RECORD><QSO_DATE>20240104</QSO_DATE>" + app("CALLSIGN", "I", "\xC3\x98Z1A") +
             "<NAME_INTL>J\xC3\xB6rg</NAME_INTL><QTH_INTL>K\xC3\xB8" "benhavn</QTH_INTL>" +
             app("STATE", "I", "Z\xC3\xBCrich") +
             "<COMMENT_INTL>caf\xC3\xA9 \xE2\x82\xAC</COMMENT_INTL><ADDRESS_INTL>Stra\xC3\x9F" "e 1</ADDRESS_INTL>"
             "<QSLMSG_INTL>\xE2\x80\x9C" "73\xE2\x80\x9D</QSLMSG_INTL></RECORD>\r\n",
         std::string(kNotValid) + "Callsign 1, State 1\n", ""},
        // UTF-8 in a field without an _INTL twin: as it is in ADI, as every
        // text is there; an application field in ADX, whose plain fields
        // hold ASCII only.
        {"NonAsciiWithoutIntlTwin", 22,
         {make_row({{Column::Date, "2024/01/04"}, {Column::Callsign, "W1AW"}, {Column::QSLInfo, "B\xC3\xBCro"},
                    {Column::Operator, "\xD8Z1OP"}, {Column::County, "Z\xC3\xBCrich"}})},
         "",
         "<QSO_DATE:8>20240104<CALL:4>W1AW<CNTY:7>Z\xC3\xBCrich<OPERATOR:6>\xC3\x98Z1OP<QSL_VIA:5>B\xC3\xBCro<EOR>\r\n",
         "<RECORD><QSO_DATE>20240104</QSO_DATE><CALL>W1AW</CALL>" + app("COUNTY", "I", "Z\xC3\xBCrich") +
             app("OPERATOR", "I", "\xC3\x98Z1OP") + app("QSLINFO", "I", "B\xC3\xBCro") + "</RECORD>\r\n",
         std::string(kNotValid) + "County 1, Operator 1, QSLInfo 1\n", ""},
        {"LineBreaks", 22,
         {make_row({{Column::Date, "2024/01/05"}, {Column::Callsign, "W1AW"}, {Column::Name, "Bob\r\nSmith"},
                    {Column::Remarks, "line one\nline two"}, {Column::Address, "a\r\r\nb\r\r\nc"},
                    {Column::NetName, "Net\nTwo"}, {Column::QSLMessage, "TNX\rQSO"}})},
         "",
         "<QSO_DATE:8>20240105<CALL:4>W1AW<APP_QSOTOOLS_NAME:10>Bob\r\nSmith<NOTES:18>line one\r\nline two"
         "<ADDRESS:7>a\r\nb\r\nc<APP_QSOTOOLS_NET:8>Net\r\nTwo<QSLMSG:8>TNX\r\nQSO<EOR>\r\n",
         "<RECORD><QSO_DATE>20240105</QSO_DATE><CALL>W1AW</CALL>" + app("NAME", "M", "Bob&#13;&#10;Smith") +
             "<NOTES>line one&#13;&#10;line two</NOTES><ADDRESS>a&#13;&#10;b&#13;&#10;c</ADDRESS>" +
             app("NET", "M", "Net&#13;&#10;Two") + "<QSLMSG>TNX&#13;&#10;QSO</QSLMSG></RECORD>\r\n",
         std::string(kNotValid) + "Name 1\n"},
        {"NonAsciiLinesGoToIntlTwins", 22,
         {make_row({{Column::Date, "2024/01/05"}, {Column::Callsign, "W1AW"},
                    {Column::Remarks, "gr\xC3\xBC\xC3\x9F" "e\nbis bald"}, {Column::NetName, "R\xC3\xB8" "d\nNet"}})},
         "",
         "<QSO_DATE:8>20240105<CALL:4>W1AW<NOTES:17>gr\xC3\xBC\xC3\x9F" "e\r\nbis bald<APP_QSOTOOLS_NET:9>R\xC3\xB8" "d\r\nNet<EOR>\r\n",
         "<RECORD><QSO_DATE>20240105</QSO_DATE><CALL>W1AW</CALL><NOTES_INTL>gr\xC3\xBC\xC3\x9F" "e&#13;&#10;bis bald</NOTES_INTL>" +
             app("NET", "G", "R\xC3\xB8" "d&#13;&#10;Net") + "</RECORD>\r\n",
         ""},
        {"TagLikeText", 22,
         {make_row({{Column::Date, "2024/01/06"}, {Column::Callsign, "W1AW"}, {Column::Name, "<EOR>"},
                    {Column::City, "<CALL:4>K1AB"}, {Column::Remarks, "a & b \"q\" <c>"}, {Column::NetName, "]]>"}})},
         "",
         "<QSO_DATE:8>20240106<CALL:4>W1AW<NAME:5><EOR><QTH:12><CALL:4>K1AB<COMMENT:13>a & b \"q\" <c>"
         "<APP_QSOTOOLS_NET:3>]]><EOR>\r\n",
         "<RECORD><QSO_DATE>20240106</QSO_DATE><CALL>W1AW</CALL><NAME>&lt;EOR&gt;</NAME>"
         "<QTH>&lt;CALL:4&gt;K1AB</QTH><COMMENT>a &amp; b &quot;q&quot; &lt;c&gt;</COMMENT>" +
             app("NET", "S", "]]&gt;") + "</RECORD>\r\n",
         ""},
        {"EveryKindOfInvalidValue", 22,
         {make_row({{Column::Date, "//"}, {Column::Time, "25:00"}, {Column::Callsign, "DL1ABC"},
                    {Column::Frequency, "14,074"}, {Column::Mode, "SSTV2"}, {Column::Band, "11m"},
                    {Column::DXCC, "USA"}, {Column::Grid, "ZZ99"}, {Column::QSL_S, "X"}, {Column::QSL_R, "V"}}),
          make_row({{Column::Date, "2024-03-01"}, {Column::Time, "12:00:00"}, {Column::Callsign, "K2ABC"}})},
         "",
         "<APP_QSOTOOLS_DATE:2>//<APP_QSOTOOLS_TIME:5>25:00<CALL:6>DL1ABC<APP_QSOTOOLS_FREQUENCY:6>14,074"
         "<APP_QSOTOOLS_MODE:5>SSTV2<APP_QSOTOOLS_BAND:3>11m<APP_QSOTOOLS_DXCC:3>USA<APP_QSOTOOLS_GRID:4>ZZ99"
         "<APP_QSOTOOLS_QSL_S:1>X<APP_QSOTOOLS_QSL_R:1>V<EOR>\r\n"
         "<APP_QSOTOOLS_DATE:10>2024-03-01<TIME_ON:6>120000<CALL:5>K2ABC<EOR>\r\n",
         "<RECORD>" + app("DATE", "S", "//") + app("TIME", "S", "25:00") + "<CALL>DL1ABC</CALL>" +
             app("FREQUENCY", "S", "14,074") + app("MODE", "S", "SSTV2") + app("BAND", "S", "11m") +
             app("DXCC", "S", "USA") + app("GRID", "S", "ZZ99") + app("QSL_S", "S", "X") + app("QSL_R", "S", "V") +
             "</RECORD>\r\n<RECORD>" + app("DATE", "S", "2024-03-01") +
             "<TIME_ON>120000</TIME_ON><CALL>K2ABC</CALL></RECORD>\r\n",
         std::string(kNotValid) + "Date 2, Time 1, Frequency 1, Mode 1, Band 1, DXCC 1, Grid 1, QSL_S 1, QSL_R 1\n"},
        {"SpellingsNormalised", 22,
         {make_row({{Column::Date, " 2024/02/29 "}, {Column::Time, "09:05"}, {Column::Callsign, "G4ABC"},
                    {Column::Frequency, "  3.573  "}, {Column::Mode, "packet"}, {Column::Band, "80M"},
                    {Column::DXCC, "007"}, {Column::QSL_S, "r"}})},
         "",
         "<QSO_DATE:8>20240229<TIME_ON:4>0905<CALL:5>G4ABC<FREQ:5>3.573<MODE:3>PKT<BAND:3>80m<DXCC:1>7"
         "<QSL_SENT:1>R<EOR>\r\n",
         "<RECORD><QSO_DATE>20240229</QSO_DATE><TIME_ON>0905</TIME_ON><CALL>G4ABC</CALL><FREQ>3.573</FREQ>"
         "<MODE>PKT</MODE><BAND>80m</BAND><DXCC>7</DXCC><QSL_SENT>R</QSL_SENT></RECORD>\r\n",
         ""},
        {"ControlCharactersLeftOut", 22,
         {make_row({{Column::Date, "2024/01/07"}, {Column::Callsign, "W1AW"}, {Column::Name, "Ann\x01" "e"},
                    {Column::Remarks, "a\x7F" "b"}, {Column::QSLInfo, "\x1B" "K\x1B" "1"}})},
         "",
         "<QSO_DATE:8>20240107<CALL:4>W1AW<NAME:4>Anne<COMMENT:2>ab<QSL_VIA:2>K1<EOR>\r\n",
         "<RECORD><QSO_DATE>20240107</QSO_DATE><CALL>W1AW</CALL><NAME>Anne</NAME><COMMENT>ab</COMMENT>"
         "<QSL_VIA>K1</QSL_VIA></RECORD>\r\n",
         // The escape at the start is trimmed like a blank; the one inside is counted.
         "qsoexport: control characters left out: Name 1, Remarks 1, QSLInfo 1\n"},
        {"ShortLayout17Columns", 17,
         {make_row({{Column::Date, "2024/01/08"}, {Column::Time, "08:00:00"}, {Column::Callsign, "K1AB"},
                    {Column::QSL_R, "Y"}, {Column::Remarks, "short layout"}})},
         "",
         "<QSO_DATE:8>20240108<TIME_ON:6>080000<CALL:4>K1AB<QSL_RCVD:1>Y<COMMENT:12>short layout<EOR>\r\n",
         "<RECORD><QSO_DATE>20240108</QSO_DATE><TIME_ON>080000</TIME_ON><CALL>K1AB</CALL><QSL_RCVD>Y</QSL_RCVD>"
         "<COMMENT>short layout</COMMENT></RECORD>\r\n",
         ""},
        {"InDateTimeCallsignOrder", 22,
         {make_row({{Column::Date, "2024/01/02"}, {Column::Time, "10:00:00"}, {Column::Callsign, "B"}}),
          make_row({{Column::Date, "2024/01/01"}, {Column::Time, "23:00:00"}, {Column::Callsign, "Z"}}),
          make_row({{Column::Date, "2024/01/02"}, {Column::Time, "10:00:00"}, {Column::Callsign, "A"}})},
         "",
         "<QSO_DATE:8>20240101<TIME_ON:6>230000<CALL:1>Z<EOR>\r\n"
         "<QSO_DATE:8>20240102<TIME_ON:6>100000<CALL:1>A<EOR>\r\n"
         "<QSO_DATE:8>20240102<TIME_ON:6>100000<CALL:1>B<EOR>\r\n",
         "<RECORD><QSO_DATE>20240101</QSO_DATE><TIME_ON>230000</TIME_ON><CALL>Z</CALL></RECORD>\r\n"
         "<RECORD><QSO_DATE>20240102</QSO_DATE><TIME_ON>100000</TIME_ON><CALL>A</CALL></RECORD>\r\n"
         "<RECORD><QSO_DATE>20240102</QSO_DATE><TIME_ON>100000</TIME_ON><CALL>B</CALL></RECORD>\r\n",
         ""},
        {"EmptyLog", 22, {}, "", "", "", ""},
    };
    return all;
}

// The epoch defaults to kEpoch. CreatedTimestampIsNowWithoutSourceDateEpoch passes std::nullopt
// and expects a current timestamp, so in that case the variable must not reach the program.
RunResult export_to(const std::string& dir, const std::string& file, std::optional<std::string> epoch = kEpoch) {
    RunOptions o;
    o.args = {dir, file};
    o.env["SOURCE_DATE_EPOCH"] = epoch;
    return run(bin("qsoexport"), o);
}

// Where two texts first differ, for a readable failure.
std::string first_difference(const std::string& got, const std::string& expected) {
    // std::mismatch with both ranges stops at the shorter end, so a prefix is handled. For got
    // "ab" and expected "abc", at is 2, giving got "" and expected "c", because substr at a
    // string's size yields an empty string.
    const auto at = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin();
    return "first difference at byte " + std::to_string(at) + ": got " +
           testing::PrintToString(got.substr(static_cast<std::size_t>(at), 40)) + ", expected " +
           testing::PrintToString(expected.substr(static_cast<std::size_t>(at), 40));
}

// Exports the log in `dir` twice into a fresh directory, and the file's extension picks the
// format. The ADX name is upper case, so the exporter must recognise the extension regardless of
// case, while the test's own check looks for the capital form only.
void expect_export(const std::string& dir, const ExportCase& c) {
    TempDir out("export-out");
    for (const char* name : {"log.adi", "LOG.ADX"}) {
        SCOPED_TRACE(name);
        const bool adx = std::string(name).ends_with("ADX");
        const RunResult r = export_to(dir, out.file(name));
        // An ASSERT here returns from expect_export, so a failing ADI run also skips the ADX run.
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "");
        // adi_err replaces `err` for the ADI run only. NonAsciiWithoutIntlTwin sets it to "",
        // because ADI keeps UTF-8 in CNTY, OPERATOR and QSL_VIA, while the ADX run reports County
        // 1, Operator 1 and QSLInfo 1.
        EXPECT_EQ(r.err, !adx && c.adi_err ? *c.adi_err : c.err);
        // An ADI file ends right after its last "<EOR>\r\n", with no closing text; an ADX file
        // always gets kAdxEnd.
        const std::string expected = adx ? kAdxHeader + c.adx + kAdxEnd : kAdiHeader + c.adi;
        const std::string got = read_file(out.file(name));
        // Compared with == rather than EXPECT_EQ so that a failure prints only the place of the
        // first difference, not two whole files.
        EXPECT_TRUE(got == expected) << first_difference(got, expected);
    }
}

class ExportCases : public ::testing::TestWithParam<ExportCase> {};

// The log is a Contacts.DB file that the exporter finds through its directory. The SQL rows are
// added after the typed rows, yet output order comes from the sort. NullValues expects the
// all-NULL row's empty record before N0NE's record.
TEST_P(ExportCases, SqliteLogGivesTheseBytes) {
    const ExportCase& c = GetParam();
    TempDir dir("export-log");
    const std::string log = dir.file("Contacts.DB");
    create_log_with_columns(log, c.columns);
    insert_rows(log, c.rows);
    if (!c.sql.empty()) exec_sql(log, c.sql);
    expect_export(dir.path().string(), c);
}

// Test names come from the case names, so those must stay unique and contain only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Table, ExportCases, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The cases whose rows a Paradox table can hold as they are (not those made
// by SQL with NULL values).
std::vector<ExportCase> paradox_cases() {
    // The copy keeps the table's order, so Paradox test names match the SQLite ones.
    std::vector<ExportCase> out;
    for (const ExportCase& c : cases())
        if (c.sql.empty()) out.push_back(c);
    return out;
}

class ParadoxExportCases : public ::testing::TestWithParam<ExportCase> {};

// The Paradox table of the old program, with the same rows: the same bytes.
TEST_P(ParadoxExportCases, GiveTheSameBytes) {
    const ExportCase& c = GetParam();
    TempDir dir("export-px");
    px::TableLayout layout;
    // The Paradox table gets the same number of columns as the case's SQLite log, so
    // ShortLayout17Columns is also checked as a 17-field table.
    layout.fields = px::log_fields(c.columns, 80, 1);
    std::vector<px::Row> rows;
    // Each row is cut to its first c.columns values, matching the table's fields. This needs every
    // ContactRow to hold at least that many values.
    for (const ContactRow& r : c.rows) rows.emplace_back(r.values.begin(), r.values.begin() + c.columns);
    // Written into the temporary directory itself, where expect_export points the exporter. Both
    // formats must then come out with the bytes the SQLite log gives.
    px::write_table(dir.path().string(), layout, rows);
    expect_export(dir.path().string(), c);
}

INSTANTIATE_TEST_SUITE_P(Table, ParadoxExportCases, ::testing::ValuesIn(paradox_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The command line and the file -------------------------------------------

class ExportRuns : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so `dir` must come before `log`, which asks it
    // for a file name.
    TempDir dir{"export-run"};
    std::string log = dir.file("Contacts.DB");
    void SetUp() override {
        create_log(log);
        insert_rows(log, {make_row({{Column::Date, "2024/01/01"}, {Column::Callsign, "W1AW"}})});
    }
    // The row has no time, so no TIME_ON is written; this is all an export of the SetUp log holds
    // after the header.
    const std::string records = "<QSO_DATE:8>20240101<CALL:4>W1AW<EOR>\r\n";
};

TEST_F(ExportRuns, StandardOutputGetsTheAdi) {
    // "-" as FILE sends the ADI to standard output, and nothing may appear on standard error.
    const RunResult r = export_to(dir.path().string(), "-");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == kAdiHeader + records) << first_difference(r.out, kAdiHeader + records);
}

TEST_F(ExportRuns, ReplacesAnExistingFileAndKeepsItsPermissions) {
    const std::string file = dir.file("out.adi");
    write_file(file, "old contents");
    // Permissions that a newly created file would hardly get, so the check below shows that the
    // old file's mode was carried over.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const RunResult r = export_to(dir.path().string(), file);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(file), kAdiHeader + records);
    // Masked with perms::all so that only the read, write and execute bits are compared.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ExportRuns, RemovesWhatAKilledRunLeft) {
    const std::string file = dir.file("out.adx");
    // A leftover named like the exporter's temporary files, FILE followed by ".partial-" and a
    // suffix. A successful run must delete it.
    write_file(file + ".partial-Ab12Cd", "half an export");
    const RunResult r = export_to(dir.path().string(), file);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(fs::exists(file + ".partial-Ab12Cd"));
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(ExportRuns, CreatedTimestampIsNowWithoutSourceDateEpoch) {
    const RunResult r = export_to(dir.path().string(), "-", std::nullopt);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::size_t at = r.out.find("<CREATED_TIMESTAMP:15>");
    ASSERT_NE(at, std::string::npos) << r.out;
    // 22 is the length of "<CREATED_TIMESTAMP:15>". Timestamps in "YYYYMMDD HHMMSS" form order as
    // strings in time order, so the comparison with a fixed lower bound works, and the timestamp
    // must not be the kEpoch one.
    EXPECT_GE(r.out.substr(at + 22, 15), "20260101 000000");
    EXPECT_NE(r.out.substr(at + 22, 15), "20231114 221320");
}

// One failing command line: its arguments, the SOURCE_DATE_EPOCH value, the expected exit code and
// texts that standard error must contain.
struct FailureCase {
    const char* name;
    std::vector<std::string> args;  // "{D}" stands for the log's directory
    std::optional<std::string> epoch;
    int exit_code;
    std::vector<std::string> err_holds;  // "{D}" as above
    // When set, Contacts.DB is 4096 bytes of 'x' instead of a log.
    bool log_damaged = false;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ExportFailures : public ::testing::TestWithParam<FailureCase> {};

// Every failing run leaves an existing FILE as it was and no temporary file.
TEST_P(ExportFailures, ExitCodeMessageAndNothingChanged) {
    const FailureCase& c = GetParam();
    TempDir dir("export-fail");
    const std::string d = dir.path().string();
    // Replaces every "{D}" with the temporary directory, for arguments and expected messages
    // alike.
    const auto expand = [&d](std::string s) {
        for (std::size_t at; (at = s.find("{D}")) != std::string::npos;) s.replace(at, 3, d);
        return s;
    };
    // "log" holds the log, "log.adx" is a directory that FileIsADirectory names as FILE, and the
    // top directory has no Contacts.DB for NoLog.
    fs::create_directory(dir.path() / "log");
    fs::create_directory(dir.path() / "log.adx");
    if (c.log_damaged) {
        write_file(dir.file("log/Contacts.DB"), std::string(4096, 'x'));
    } else {
        create_log(dir.file("log/Contacts.DB"));
        insert_rows(dir.file("log/Contacts.DB"), {make_row({{Column::Callsign, "W1AW"}})});
    }
    // Every case that names old.adi must leave these bytes untouched.
    write_file(dir.file("old.adi"), "old export");
    RunOptions o;
    for (const std::string& a : c.args) o.args.push_back(expand(a));
    o.env["SOURCE_DATE_EPOCH"] = c.epoch;
    const RunResult r = run(bin("qsoexport"), o);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.out, "");
    // Each expected text need only occur somewhere in standard error, not make up all of it.
    for (const std::string& part : c.err_holds) EXPECT_NE(r.err.find(expand(part)), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir.file("old.adi")), "old export");
    // Both scans cover the whole tree, subdirectories included, looking for the two temporary-file
    // name patterns.
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".partial-"), std::string::npos) << e.path();
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".qsoexport-"), std::string::npos) << e.path();
}

// Wrong arguments exit with 2 and print the usage line, an unknown extension included. A failure
// after the arguments are accepted exits with 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportFailures,
    ::testing::Values(
        FailureCase{"NoArguments", {}, kEpoch, 2, {"usage: qsoexport DIR FILE"}},
        FailureCase{"OneArgument", {"{D}/log"}, kEpoch, 2, {"usage: qsoexport DIR FILE"}},
        FailureCase{"ThreeArguments", {"{D}/log", "{D}/old.adi", "x"}, kEpoch, 2, {"usage: qsoexport DIR FILE"}},
        FailureCase{"UnknownExtension", {"{D}/log", "{D}/old.txt"}, kEpoch, 2,
                    {"{D}/old.txt: the name must end in .adi or .adx", "usage: qsoexport DIR FILE"}},
        FailureCase{"NoLog", {"{D}", "{D}/old.adi"}, kEpoch, 1,
                    {"No contact log at {D}/Contacts.DB", "{D}/old.adi was not written"}},
        FailureCase{"DamagedLog", {"{D}/log", "{D}/old.adi"}, kEpoch, 1,
                    {"{D}/log/Contacts.DB", "{D}/old.adi was not written"}, true},
        FailureCase{"FileInAMissingDirectory", {"{D}/log", "{D}/nowhere/new.adi"}, kEpoch, 1,
                    {"{D}/nowhere/new.adi"}},
        FailureCase{"FileIsADirectory", {"{D}/log", "{D}/log.adx"}, kEpoch, 1, {"{D}/log.adx"}},
        FailureCase{"BadSourceDateEpoch", {"{D}/log", "{D}/old.adi"}, std::string("yesterday"), 1,
                    {"SOURCE_DATE_EPOCH is not a number of seconds: yesterday"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qso::test
