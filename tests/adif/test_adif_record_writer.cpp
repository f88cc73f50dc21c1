// The record writer: one row in, the exact text of its backup record out.
#include "adif/adif_record_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/contact_fields.h"
#include "common/errors.h"

namespace qso {
namespace {

// A row of a table with `columns` columns, values by position.
class TestRow final : public RowView {
public:
    // Every column starts as an empty string, so a row of 17, 22 or 25 columns can be built, and
    // column_count reports exactly the width given here.
    explicit TestRow(int columns) : values_(static_cast<std::size_t>(columns)) {}
    // Uses .at(), so setting a column whose position lies past this row's width throws
    // std::out_of_range instead of writing out of bounds. It returns *this so calls can be
    // chained, as in FullRowInRecordOrder.
    TestRow& set(Column c, std::string v) {
        values_.at(static_cast<std::size_t>(position(c))) = std::move(v);
        return *this;
    }
    int column_count() const override { return static_cast<int>(values_.size()); }
    std::string_view text(int p) const override {
        // The message text is exact: InvalidLayoutsFailAtTheFirstMissingPosition compares it
        // character by character, so this is how a too-narrow table shows up through the writer. A
        // negative p is not checked here.
        if (p >= column_count()) throw EListError("List index out of bounds (" + std::to_string(p) + ")");
        return values_[static_cast<std::size_t>(p)];
    }

private:
    std::vector<std::string> values_;
};

// The record of a 22-column row with every value empty: 22 tags in record order, each of length 0,
// then <eor> and a single LF. The writer ends with LF alone; the CR is added only by
// append_with_crlf.
const std::string kEmpty22 =
    "<qso_date:0><time_on:0><call:0><name:0><rst_sent:0><rst_rcvd:0><mode:0><band:0>"
    "<dxcc:0><freq:0><qth:0><state:0><cnty:0><gridsquare:0><qsl_sent:0><qsl_rcvd:0>"
    "<comment:0><address:0><net:0><operator:0><qsl_via:0><qsl_message:0><eor>\n";

std::string record_of(const RowView& row) {
    // The record starts out holding text, so any expected value that matches proves
    // build_adif_record replaces the string rather than appending to it.
    std::string record = "left over from the row before";
    adif::build_adif_record(row, record);
    return record;
}

// The field `tag` of a record, "<tag:N>value", up to the next field.
std::string field_of(const std::string& record, const std::string& tag) {
    // e is the first "<" after the closing ">" of the field's own header. In
    // "<call:4>K1AB<name:0>", b is 0, the ">" is at 7 and e is 12, giving "<call:4>K1AB". The last
    // field stops at "<eor>". If no "<" follows, e is npos and substr takes the rest.
    auto b = record.find("<" + tag + ":");
    if (b == std::string::npos) return "(absent)";
    auto e = record.find("<", record.find('>', b) + 1);
    // Values in these cases hold no "<" unless the case says so.
    return record.substr(b, e - b);
}

TEST(AdifRecordWriter, EmptyRowGivesEveryTagWithLengthZero) {
    // A default TestRow of 22 columns has every value empty.
    EXPECT_EQ(record_of(TestRow(22)), kEmpty22);
}

// The record order differs from the order of the set calls. rst_sent is filled from My_RST and
// rst_rcvd from His_RST. Slashes leave the date and colons leave the time, so "2024/03/01" is
// written as <qso_date:8>20240301.
TEST(AdifRecordWriter, FullRowInRecordOrder) {
    TestRow row(22);
    row.set(Column::Date, "2024/03/01").set(Column::Time, "12:30:45").set(Column::Callsign, "K1AB")
        .set(Column::Frequency, "14.070").set(Column::Mode, "SSB").set(Column::Band, "20M")
        .set(Column::DXCC, "291").set(Column::His_RST, "59").set(Column::My_RST, "57")
        .set(Column::Name, "Jo").set(Column::City, "Boston").set(Column::County, "Suffolk")
        .set(Column::Grid, "FN42").set(Column::State, "MA").set(Column::QSL_S, "Y")
        .set(Column::QSL_R, "N").set(Column::Remarks, "hi").set(Column::Address, "1 Main St")
        .set(Column::NetName, "ECARS").set(Column::Operator, "W1AW").set(Column::QSLInfo, "bureau")
        .set(Column::QSLMessage, "tnx");
    // Each length is the byte count of the written value, for example 6 for "Boston" and 9 for "1
    // Main St".
    EXPECT_EQ(record_of(row),
              "<qso_date:8>20240301<time_on:6>123045<call:4>K1AB<name:2>Jo<rst_sent:2>57"
              "<rst_rcvd:2>59<mode:3>SSB<band:3>20M<dxcc:3>291<freq:6>14.070<qth:6>Boston"
              "<state:2>MA<cnty:7>Suffolk<gridsquare:4>FN42<qsl_sent:1>Y<qsl_rcvd:1>N"
              "<comment:2>hi<address:9>1 Main St<net:5>ECARS<operator:4>W1AW<qsl_via:6>bureau"
              "<qsl_message:3>tnx<eor>\n");
}

// One row of the parameterised table. name becomes the test's name, stored is the raw column text,
// and expected_field is what field_of must return for tag.
struct FieldCase {
    const char* name;
    Column column;
    std::string stored;
    std::string tag;
    std::string expected_field;  // "<tag:N>value"
};

class WriterField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(WriterField, IsWrittenAsExpected) {
    const FieldCase& c = GetParam();
    TestRow row(22);
    // Only one column is set, so every other field is empty and cannot disturb the one under test.
    row.set(c.column, c.stored);
    EXPECT_EQ(field_of(record_of(row), c.tag), c.expected_field);
}

// Worked lengths: "12 Main St.\r\nChicago" is 20 bytes but is declared 21 because its LF counts
// twice. "A\nB" is 3 bytes, declared 4. "J\xf6rg M\xfcller" is 11 single bytes. Date drops only
// slashes, Time drops only colons, and both are trimmed afterwards. PACKET becomes PKT only in
// capitals, while the amtor, pactor and clover cases change in any case shown.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriterField,
    ::testing::Values(
        FieldCase{"DateSlashesGo", Column::Date, "2024/03/01", "qso_date", "<qso_date:8>20240301"},
        FieldCase{"DateBlanksAndExtraSlashes", Column::Date, "  /2024//03/01/ \t", "qso_date",
                  "<qso_date:8>20240301"},
        FieldCase{"DateBlankBehindSlashTrimmedAgain", Column::Date, "/ 2024/03/01", "qso_date",
                  "<qso_date:8>20240301"},
        FieldCase{"DateInnerBlankKept", Column::Date, "2024/ 03", "qso_date", "<qso_date:7>2024 03"},
        FieldCase{"TimeColonsGo", Column::Time, "12:30:45", "time_on", "<time_on:6>123045"},
        FieldCase{"TimeKeepsSlash", Column::Time, " 1/2:3 ", "time_on", "<time_on:4>1/23"},
        FieldCase{"DateKeepsColon", Column::Date, "12:30", "qso_date", "<qso_date:5>12:30"},
        FieldCase{"Trimmed", Column::Callsign, " \t K1AB \r\n", "call", "<call:4>K1AB"},
        FieldCase{"InnerBlanksKept", Column::Name, "  Mary Ann  ", "name", "<name:8>Mary Ann"},
        FieldCase{"HighBytesCountedAsBytes", Column::Name, "J\xf6rg M\xfcller", "name",
                  "<name:11>J\xf6rg M\xfcller"},
        FieldCase{"Utf8CountedInBytes", Column::Name, "Jos\xc3\xa9", "name", "<name:5>Jos\xc3\xa9"},
        FieldCase{"ColonAndGreaterKept", Column::Frequency, "14:070>x", "freq", "<freq:8>14:070>x"},
        FieldCase{"ModePacketExact", Column::Mode, "PACKET", "mode", "<mode:3>PKT"},
        FieldCase{"ModePacketOtherCaseUnchanged", Column::Mode, "Packet", "mode", "<mode:6>Packet"},
        FieldCase{"ModePacketSmallUnchanged", Column::Mode, "packet", "mode", "<mode:6>packet"},
        FieldCase{"ModeAmtorBlanks", Column::Mode, " amtor ", "mode", "<mode:3>TOR"},
        FieldCase{"ModePactor1", Column::Mode, "Pactor1", "mode", "<mode:3>PAC"},
        FieldCase{"ModePactor2", Column::Mode, "pactor2", "mode", "<mode:3>PAC"},
        FieldCase{"ModeClover", Column::Mode, "CLOVER", "mode", "<mode:3>CLO"},
        FieldCase{"ModeOtherKeepsCase", Column::Mode, " cw ", "mode", "<mode:2>cw"},
        FieldCase{"ModeLongerNameUnchanged", Column::Mode, "PACTOR3", "mode", "<mode:7>PACTOR3"},
        FieldCase{"AddressTwoLinesCountsLfTwice", Column::Address, "12 Main St.\r\nChicago", "address",
                  "<address:21>12 Main St.\r\nChicago"},
        FieldCase{"AddressTrailingBreakTrimmed", Column::Address, " A\r\nB\r\n ", "address",
                  "<address:5>A\r\nB"},
        FieldCase{"AddressLoneLf", Column::Address, "A\nB", "address", "<address:4>A\nB"},
        // Every LF is stored as CR LF, so every field's length counts it twice.
        FieldCase{"OtherColumnLfCountedTwice", Column::Remarks, "a\nb", "comment", "<comment:4>a\nb"},
        FieldCase{"OtherColumnCrLfCountedAsInTheFile", Column::Name, "Jim\r\nBob", "name", "<name:9>Jim\r\nBob"},
        FieldCase{"TimeLfCountedTwice", Column::Time, " 12:\n30: ", "time_on", "<time_on:6>12\n30"},
        FieldCase{"OnlyBlanksIsEmpty", Column::QSLInfo, " \t\r\n ", "qsl_via", "<qsl_via:0>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AdifRecordWriter, ValuesHoldingTagCharactersAreCountedWhole) {
    // The value holds "<", so field_of would stop too early. Instead the test searches for the
    // whole field followed by the next tag.
    TestRow row(22);
    row.set(Column::Remarks, "worked him <3 times: QSL via <bureau>");
    const std::string r = record_of(row);
    // Counting 37: "worked him " is 11 bytes, "<3 " brings it to 14, "times: " to 21, "QSL via "
    // to 29 and "<bureau>" to 37.
    EXPECT_NE(r.find("<comment:37>worked him <3 times: QSL via <bureau><address:0>"), std::string::npos) << r;
}

TEST(AdifRecordWriter, ShortLayoutEndsWithComment) {
    // A 17-column table gives the short layout. Its last field is comment, 11 + 1 + 5 + 1 = 18
    // bytes with <eor> and LF, and no address field follows it.
    TestRow row(17);
    row.set(Column::Remarks, "x");
    const std::string r = record_of(row);
    EXPECT_EQ(r.substr(r.size() - 18), "<comment:1>x<eor>\n");
    EXPECT_EQ(r.find("<address:"), std::string::npos);
}

TEST(AdifRecordWriter, WiderTableReadAsItsFirst22Columns) {
    // Columns past the 22nd are never read, so the record equals the empty 22-column one.
    TestRow row(25);
    EXPECT_EQ(record_of(row), kEmpty22);
}

TEST(AdifRecordWriter, InvalidLayoutsFailAtTheFirstMissingPosition) {
    struct Case {
        int columns;
        std::string message;
    };
    // The reported position is the first one the writer reads, in record order, that the row
    // lacks. It is not always the row's width: with 5 columns, the date, time and call positions
    // all exist, so the failure comes at Name. The widths 16, 18 and 21 are rejected, while 17, 22
    // and 25 are accepted elsewhere.
    for (const Case& c : {Case{18, "List index out of bounds (18)"},
                          Case{21, "List index out of bounds (21)"},
                          Case{16, "List index out of bounds (16)"},
                          // Name (9) is the fourth field of a record.
                          Case{5, "List index out of bounds (9)"}}) {
        TestRow row(c.columns);
        std::string record;
        try {
            adif::build_adif_record(row, record);
            // Reached only when no exception was thrown for a width that must fail.
            ADD_FAILURE() << c.columns << " columns were accepted";
        } catch (const EListError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            // class_name gives the error's type by name, so the kind of error is checked and not
            // only its text.
            EXPECT_STREQ(e.class_name(), "EListError");
        }
    }
}

// Every LF becomes CR LF, even one that already follows a CR, so "a\r\nb\n" becomes
// "a\r\r\nb\r\n". The output is appended to: the "prefix|" already in out must survive.
TEST(AppendWithCrLf, EveryLfBecomesCrLf) {
    struct Case {
        std::string record, file;
    };
    for (const Case& c : {Case{"<eor>\n", "<eor>\r\n"}, Case{"a\r\nb\n", "a\r\r\nb\r\n"},
                          Case{"\n\n", "\r\n\r\n"}, Case{"no break", "no break"}, Case{"", ""}}) {
        std::string out = "prefix|";
        adif::append_with_crlf(out, c.record);
        EXPECT_EQ(out, "prefix|" + c.file);
    }
}

// Ties the writer's length rule to the file bytes. After CR LF conversion, the 20-byte value
// becomes 21 bytes, "12 Main St.\r\r\nChicago", which matches the declared 21. The very next 5
// bytes are "<net:", so a reader counting 21 bytes lands exactly on the next tag.
TEST(AdifRecordWriter, AddressLengthEqualsItsBytesInTheFile) {
    TestRow row(22);
    row.set(Column::Address, "12 Main St.\r\nChicago");
    std::string record, file;
    adif::build_adif_record(row, record);
    adif::append_with_crlf(file, record);
    const std::string head = "<address:21>";
    auto at = file.find(head);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(file.substr(at + head.size(), 21), "12 Main St.\r\r\nChicago");
    EXPECT_EQ(file.substr(at + head.size() + 21, 5), "<net:");
}

}  // namespace
}  // namespace qso
