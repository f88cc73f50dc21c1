// Records read from ADIF text into a real log: the keep/drop decision, the
// column conversions and the failure of a record.
#include "qsoreplay/restored_contact_store.h"
#include "adif/field_table.h"

#include <gtest/gtest.h>

#include <string>

#include "common/errors.h"
#include "adif/adif_reader.h"
#include "adif/byte_source.h"
#include "tests/support/contact_log.h"
#include "tests/support/temp_dir.h"

namespace qso {
namespace {

// Fixture with a fresh log for each test; restore() drives the same reader and store the program
// uses, but in process.
class RestoredStoreTest : public ::testing::Test {
protected:
    test::TempDir dir{"store"};
    std::string log = dir.file("Contacts.DB");

    void SetUp() override { test::create_log(log); }

    // Reads `adif` into the log with `callsign` as the operator's; returns the
    // rows of the log.
    std::vector<ContactRow> restore(const std::string& adif, const std::string& callsign = "K1OP") {
        // The reader parses the in-memory text and hands each record to the store, which writes
        // through the appender with callsign as the default operator; commit follows read_all, and
        // the rows are read back only after it.
        ContactAppender table(log);
        RestoredContactStore store(table, callsign);
        adif::MemoryByteSource source(adif);
        adif::AdifReader reader(source, store);
        reader.read_all();
        table.commit();
        return test::read_rows(log);
    }
};

// Date 20240301 becomes 2024/03/01, time 1430 becomes 14:30:00 with seconds added, and the missing
// operator takes K1OP; every other column is as make_row leaves it.
TEST_F(RestoredStoreTest, MinimalRecordGivesOneRowWithTheOperatorDefault) {
    auto rows = restore("<call:4>K1AB<qso_date:8>20240301<time_on:4>1430<eor>");
    ASSERT_EQ(rows.size(), 1u);
    ContactRow expected = test::make_row({{Column::Date, "2024/03/01"}, {Column::Time, "14:30:00"},
                                          {Column::Callsign, "K1AB"}, {Column::Operator, "K1OP"}});
    EXPECT_EQ(rows[0], expected);
}

// A record is kept when it has a call of nonzero length and a usable time: four or six digits
// pass, five do not, no time drops it, a single blank counts as a call, and no date is fine.
TEST_F(RestoredStoreTest, KeepOrDrop) {
    struct Case {
        const char* name;
        std::string record;
        bool kept;
    };
    for (const Case& c : {Case{"complete", "<call:4>K1AB<time_on:6>143000<eor>", true},
                          Case{"time of five", "<call:4>K1AB<time_on:5>14300<eor>", false},
                          Case{"no time", "<call:4>K1AB<qso_date:8>20240301<eor>", false},
                          Case{"no call", "<time_on:4>1430<name:2>Jo<qso_date:8>20240301<eor>", false},
                          Case{"empty call", "<call:0><time_on:4>1430<eor>", false},
                          Case{"blank call", "<call:1> <time_on:4>1430<eor>", true},
                          Case{"no date", "<call:4>K1AB<time_on:4>1430<eor>", true}}) {
        SCOPED_TRACE(c.name);
        // A new log per case, so the row count is this record's alone.
        std::filesystem::remove(log);
        test::create_log(log);
        EXPECT_EQ(restore(c.record).size(), c.kept ? 1u : 0u);
    }
}

// One record with every backup tag: the date and time are reformatted, the band is lower-cased,
// the mode is stored as read, and text values keep their blanks and line breaks.
TEST_F(RestoredStoreTest, ColumnsFilledFromTheirTags) {
    auto rows = restore(
        "<call:4>K1AB<qso_date:8>20240301<time_on:6>123045<rst_sent:2>57<rst_rcvd:2>59<name:5>J\xf6rg "
        "<qth:6>Boston<mode:3>PKT<band:3>20M<dxcc:3>291<freq:6>14.070<state:2>MA<qsl_sent:1>Y"
        "<qsl_rcvd:1>N<gridsquare:4>FN42<cnty:7>Suffolk<comment:6> a<b> <address:8>A\r\r\nB\rC"
        "<net:5>ECARS<operator:5> W1AW<qsl_via:6>bureau<qsl_message:3>tnx<eor>\r\n");
    ASSERT_EQ(rows.size(), 1u);
    const ContactRow& r = rows[0];
    EXPECT_EQ(r[Column::Date], "2024/03/01");
    EXPECT_EQ(r[Column::Time], "12:30:45");
    EXPECT_EQ(r[Column::Callsign], "K1AB");
    EXPECT_EQ(r[Column::My_RST], "57");
    EXPECT_EQ(r[Column::His_RST], "59");
    // The byte outside ASCII and the trailing blank are kept as read.
    EXPECT_EQ(r[Column::Name], "J\xf6rg ");
    EXPECT_EQ(r[Column::City], "Boston");
    EXPECT_EQ(r[Column::Mode], "PKT") << "the abbreviation is stored as read";
    // 20M is stored lower-cased as 20m.
    EXPECT_EQ(r[Column::Band], "20m");
    EXPECT_EQ(r[Column::DXCC], "291");
    EXPECT_EQ(r[Column::Frequency], "14.070");
    EXPECT_EQ(r[Column::State], "MA");
    EXPECT_EQ(r[Column::QSL_S], "Y");
    EXPECT_EQ(r[Column::QSL_R], "N");
    EXPECT_EQ(r[Column::Grid], "FN42");
    EXPECT_EQ(r[Column::County], "Suffolk");
    // The value is read by its length, so the < and > inside it stay part of it.
    EXPECT_EQ(r[Column::Remarks], " a<b> ");
    // The doubled carriage return before the line feed is stored as one.
    EXPECT_EQ(r[Column::Address], "A\r\nB\rC");
    EXPECT_EQ(r[Column::NetName], "ECARS");
    EXPECT_EQ(r[Column::Operator], " W1AW") << "a named operator keeps its blanks";
    EXPECT_EQ(r[Column::QSLInfo], "bureau");
    EXPECT_EQ(r[Column::QSLMessage], "tnx");
}

// Each record starts from empty columns: the second record gets none of the first's grid, county,
// QSL via or message, and the grid of the third (dropped for want of a time) does not reach the
// fourth.
TEST_F(RestoredStoreTest, NoValueCarriesOverToTheNextRecord) {
    auto rows = restore(
        "<call:4>K1AB<time_on:4>1200<gridsquare:4>FN42<cnty:3>Foo<qsl_via:3>bur<qsl_message:3>tnx<eor>"
        "<call:4>W1AW<time_on:4>1300<eor>"
        "<call:4>XX1X<gridsquare:4>JO01<eor>"  // dropped: no time
        "<call:4>N1XX<time_on:4>1400<eor>");
    ASSERT_EQ(rows.size(), 3u);
    for (Column c : {Column::Grid, Column::County, Column::QSLInfo, Column::QSLMessage})
        EXPECT_EQ(rows[1][c], "") << adif::field(c).column_name;
    EXPECT_EQ(rows[2][Column::Grid], "") << "a dropped record's values are cleared too";
}

// An operator of blanks only counts as missing and takes the default, here empty; contrast the
// earlier " W1AW", whose leading blank is kept.
TEST_F(RestoredStoreTest, OperatorDefaults) {
    auto rows = restore("<call:1>A<time_on:4>1200<operator:3>   <eor><call:1>B<time_on:4>1200<eor>", "");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][Column::Operator], "");
    EXPECT_EQ(rows[1][Column::Operator], "");
}

// The unique index makes the third record, a second A, fail on insert; read_all throws
// EDBEngineError and stops, so C is never read.
TEST_F(RestoredStoreTest, FailingRecordStoresNothingOfItsOwn) {
    test::exec_sql(log, "CREATE UNIQUE INDEX OneCall ON Contacts (Callsign)");
    ContactAppender table(log);
    RestoredContactStore store(table, "K1OP");
    adif::MemoryByteSource source(
        "<call:1>A<time_on:4>1200<eor><call:1>B<time_on:4>1200<eor>"
        "<call:1>A<time_on:4>1300<name:3>dup<eor><call:1>C<time_on:4>1200<eor>");
    adif::AdifReader reader(source, store);
    EXPECT_THROW(reader.read_all(), EDBEngineError);
    // Committing after the throw keeps A and B; the failing record counts in records() but not in
    // rows_added(), and none of its values, such as its name, is stored.
    table.commit();
    auto rows = test::read_rows(log);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][Column::Callsign], "A");
    EXPECT_EQ(rows[1][Column::Callsign], "B");
    EXPECT_EQ(store.rows_added(), 2u);
    EXPECT_EQ(store.records(), 3u);
}

// The names of an export (qsoexport's standard fields and its APP_QSOTOOLS_
// fields) fill the columns the backup's names fill. Where a record names a
// column twice, by a standard name and the backup's one, by its application
// field and a standard one, or by the same name, the later value is the one
// stored, as for any repeated tag.
struct ExportNameCase {
    const char* name;
    std::string record;  // fields between a callsign and the end of the record
    std::vector<std::pair<Column, std::string>> columns;  // expected; an empty list: no row
};

// Lets gtest print a case by its name in failure messages instead of its bytes.
void PrintTo(const ExportNameCase& c, std::ostream* os) { *os << c.name; }

// Parameterised over the fixture, so every case gets a fresh log and restore().
class ExportNames : public RestoredStoreTest, public ::testing::WithParamInterface<ExportNameCase> {};

// Each record opens with <CALL:4>W1AW and closes with <EOR>; an empty column list means the record
// must be dropped.
TEST_P(ExportNames, FillTheirColumns) {
    const ExportNameCase& c = GetParam();
    const auto rows = restore("<CALL:4>W1AW" + c.record + "<EOR>\r\n");
    if (c.columns.empty()) {
        EXPECT_TRUE(rows.empty());
        return;
    }
    ASSERT_EQ(rows.size(), 1u);
    // Only the listed columns are checked; the others may hold anything.
    for (const auto& [column, value] : c.columns) EXPECT_EQ(rows[0][column], value) << adif::field(column).column_name;
}

// Among the cases: SUBMODE replaces MODE whichever comes first, but APP_QSOTOOLS_MODE wins over
// SUBMODE; application band, date and time values are stored as written, unconverted and
// unchecked, while a later standard tag replaces them and is converted; a later application time
// can also make the record drop; an application callsign rescues an empty CALL; and tag names
// match in any case.
INSTANTIATE_TEST_SUITE_P(
    Records, ExportNames,
    ::testing::Values(
        ExportNameCase{"notes", "<TIME_ON:4>1200<NOTES:4>a\r\nb", {{Column::Remarks, "a\r\nb"}}},
        ExportNameCase{"qslmsg", "<TIME_ON:4>1200<QSLMSG:3>tnx", {{Column::QSLMessage, "tnx"}}},
        ExportNameCase{"comment_then_notes", "<TIME_ON:4>1200<COMMENT:1>a<NOTES:1>b", {{Column::Remarks, "b"}}},
        ExportNameCase{"notes_then_comment", "<TIME_ON:4>1200<NOTES:1>b<comment:1>a<QSLMSG:1>m",
                       {{Column::Remarks, "a"}, {Column::QSLMessage, "m"}}},
        ExportNameCase{"qslmsg_then_backup_name", "<TIME_ON:4>1200<QSLMSG:1>a<qsl_message:1>b<NOTES:1>n",
                       {{Column::QSLMessage, "b"}, {Column::Remarks, "n"}}},
        ExportNameCase{"backup_name_then_qslmsg", "<TIME_ON:4>1200<qsl_message:1>b<QSLMSG:1>a",
                       {{Column::QSLMessage, "a"}}},
        ExportNameCase{"later_empty_value", "<TIME_ON:4>1200<NOTES:1>b<COMMENT:0><QSLMSG:1>m",
                       {{Column::Remarks, ""}, {Column::QSLMessage, "m"}}},
        ExportNameCase{"later_value_dropped_by_gt", "<TIME_ON:4>1200<COMMENT:1>a<NOTES:1>bc><QSLMSG:1>m",
                       {{Column::Remarks, "a"}, {Column::QSLMessage, "m"}}},
        ExportNameCase{"submode", "<TIME_ON:4>1200<MODE:3>SSB<SUBMODE:3>USB", {{Column::Mode, "USB"}}},
        ExportNameCase{"submode_first", "<SUBMODE:3>LSB<TIME_ON:4>1200<MODE:3>SSB", {{Column::Mode, "LSB"}}},
        ExportNameCase{"app_mode_and_submode", "<TIME_ON:4>1200<APP_QSOTOOLS_MODE:5>Morse<SUBMODE:3>USB",
                       {{Column::Mode, "Morse"}}},
        ExportNameCase{"band_app", "<TIME_ON:4>1200<APP_QSOTOOLS_BAND:8>20 Meter", {{Column::Band, "20 Meter"}}},
        ExportNameCase{"band_app_then_standard", "<TIME_ON:4>1200<APP_QSOTOOLS_BAND:2>XY<BAND:3>20M<QSLMSG:1>m",
                       {{Column::Band, "20m"}, {Column::QSLMessage, "m"}}},
        ExportNameCase{"date_app", "<QSO_DATE:8>20240101<TIME_ON:4>1200<APP_QSOTOOLS_DATE:10>2024/13/01",
                       {{Column::Date, "2024/13/01"}}},
        ExportNameCase{"date_app_then_standard",
                       "<APP_QSOTOOLS_DATE:5>Easter<QSO_DATE:8>20240101<TIME_ON:4>1200<QSLMSG:1>m",
                       {{Column::Date, "2024/01/01"}, {Column::QSLMessage, "m"}}},
        ExportNameCase{"time_app", "<APP_QSOTOOLS_TIME:8>25:00:00", {{Column::Time, "25:00:00"}}},
        ExportNameCase{"time_app_four_characters", "<APP_QSOTOOLS_TIME:5> noon", {{Column::Time, " noon"}}},
        ExportNameCase{"time_app_utf8_characters", "<APP_QSOTOOLS_TIME:6>12:3\xc3\xa9",
                       {{Column::Time, "12:3\xc3\xa9"}}},
        ExportNameCase{"time_app_three_characters", "<TIME_ON:4>1200<APP_QSOTOOLS_TIME:3>123", {}},
        ExportNameCase{"time_app_empty", "<TIME_ON:4>1200<APP_QSOTOOLS_TIME:0>", {}},
        ExportNameCase{"time_app_then_standard", "<APP_QSOTOOLS_TIME:5>1:2:3<TIME_ON:6>123045<QSLMSG:1>m",
                       {{Column::Time, "12:30:45"}, {Column::QSLMessage, "m"}}},
        ExportNameCase{"time_standard_then_app", "<TIME_ON:6>123045<APP_QSOTOOLS_TIME:5>1:2:3", {}},
        ExportNameCase{"callsign_app", "<TIME_ON:4>1200<CALL:0><APP_QSOTOOLS_CALLSIGN:6>W1\r\nAW",
                       {{Column::Callsign, "W1\r\nAW"}}},
        ExportNameCase{"net", "<TIME_ON:4>1200<APP_QSOTOOLS_NET:5>ECARS", {{Column::NetName, "ECARS"}}},
        ExportNameCase{"net_then_backup_name", "<TIME_ON:4>1200<APP_QSOTOOLS_NET:1>a<net:1>b<QSLMSG:1>m",
                       {{Column::NetName, "b"}, {Column::QSLMessage, "m"}}},
        ExportNameCase{"names_in_any_case",
                       "<time_on:4>1200<app_qsotools_qslmessage:3>tnx<Notes:2>hi<App_QsoTools_Operator:4>K9XX",
                       {{Column::QSLMessage, "tnx"}, {Column::Remarks, "hi"}, {Column::Operator, "K9XX"}}},
        // A length with a blank in it is read byte by byte, not as one tag.
        ExportNameCase{"long_name_read_byte_by_byte", "<TIME_ON:4>1200<APP_QSOTOOLS_QSLMESSAGE:1 0>0123456789",
                       {{Column::QSLMessage, "0123456789"}}},
        ExportNameCase{"every_app_field",
                       "<APP_QSOTOOLS_DATE:1>d<APP_QSOTOOLS_TIME:4>1200<APP_QSOTOOLS_CALLSIGN:1>c"
                       "<APP_QSOTOOLS_FREQUENCY:1>f<APP_QSOTOOLS_MODE:1>m<APP_QSOTOOLS_BAND:1>B"
                       "<APP_QSOTOOLS_DXCC:1>x<APP_QSOTOOLS_MY_RST:1>s<APP_QSOTOOLS_HIS_RST:1>r"
                       "<APP_QSOTOOLS_NAME:1>n<APP_QSOTOOLS_CITY:1>q<APP_QSOTOOLS_COUNTY:1>y"
                       "<APP_QSOTOOLS_GRID:1>g<APP_QSOTOOLS_STATE:1>t<APP_QSOTOOLS_QSL_S:1>S"
                       "<APP_QSOTOOLS_QSL_R:1>R<APP_QSOTOOLS_REMARKS:1>k<APP_QSOTOOLS_ADDRESS:1>a"
                       "<APP_QSOTOOLS_NET:1>e<APP_QSOTOOLS_OPERATOR:1>o<APP_QSOTOOLS_QSLINFO:1>i"
                       "<APP_QSOTOOLS_QSLMESSAGE:1>M",
                       {{Column::Date, "d"}, {Column::Time, "1200"}, {Column::Callsign, "c"},
                        {Column::Frequency, "f"}, {Column::Mode, "m"}, {Column::Band, "B"}, {Column::DXCC, "x"},
                        {Column::My_RST, "s"}, {Column::His_RST, "r"}, {Column::Name, "n"}, {Column::City, "q"},
                        {Column::County, "y"}, {Column::Grid, "g"}, {Column::State, "t"}, {Column::QSL_S, "S"},
                        {Column::QSL_R, "R"}, {Column::Remarks, "k"}, {Column::Address, "a"},
                        {Column::NetName, "e"}, {Column::Operator, "o"}, {Column::QSLInfo, "i"},
                        {Column::QSLMessage, "M"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The application fields' marks do not outlive their record.
TEST_F(RestoredStoreTest, ApplicationFieldsDoNotCarryOver) {
    // The first record's time, band and mode come only from application fields and SUBMODE and are
    // stored as written, whereas the second's standard tags are converted (1200 to 12:00:00, 20M
    // to 20m), so nothing about where the first record's values came from reaches the second.
    const auto rows = restore(
        "<CALL:1>A<APP_QSOTOOLS_TIME:4>noon<APP_QSOTOOLS_BAND:3>20M<SUBMODE:3>USB<EOR>"
        "<CALL:1>B<TIME_ON:4>1200<BAND:3>20M<MODE:3>SSB<EOR>");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][Column::Time], "noon");
    EXPECT_EQ(rows[0][Column::Band], "20M");
    EXPECT_EQ(rows[0][Column::Mode], "USB");
    EXPECT_EQ(rows[1][Column::Time], "12:00:00");
    EXPECT_EQ(rows[1][Column::Band], "20m");
    EXPECT_EQ(rows[1][Column::Mode], "SSB");
}

}  // namespace
}  // namespace qso
