// The export's value rules, one table each: cleaning, the standard form of
// each kind of value, the enumerations, the Windows-1252 reading, the
// header's timestamp and the choice of file form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adif/enumerations.h"
#include "adif/export_header.h"
#include "adif/standard_fields.h"
#include "adif/windows1252.h"
#include "common/errors.h"
#include "qsoexport/export_command.h"
#include "qsoexport/export_run.h"

namespace qso {
namespace {

using adif::CleanValue;
using adif::ExportTally;
using adif::FileForm;
using adif::ValueRule;
using adif::append_windows1252_as_utf8;
using adif::clean_value;
using adif::is_valid_utf8;
using adif::standard_band;
using adif::standard_mode;
using adif::standard_value;
using adif::utc_timestamp;

// ---- Cleaning ------------------------------------------------------------

struct CleanCase {
    // One case of clean_value: `raw` goes in, and the remaining fields are what the CleanValue
    // must hold afterwards. `name` also becomes the gtest parameter name, so it must be unique and
    // made only of letters, digits and underscores.
    const char* name;
    std::string raw;
    std::string text;
    // Expected controls_left_out. The cases count a dropped character only sometimes:
    // OnlyBlanksAndControls and BreakAtTheEndTrimmed expect a \x01 at the edge to go uncounted.
    // ControlBetweenBlanksLeavesNoEdge expects both \x81 bytes counted, and the blanks around them
    // still trimmed.
    std::size_t left_out;
    // True only when a line break survives cleaning. BreakAtTheEndTrimmed expects false because
    // its trailing break is trimmed away with the edge.
    bool several_lines;
    // Refers to the cleaned text, not the raw bytes. UnassignedWindows1252ByteIsAControl expects
    // true because its only high byte is dropped.
    bool ascii;
};

// gtest calls this to print a parameter when a case fails, so the report shows the case name
// rather than a dump of the struct's bytes.
void PrintTo(const CleanCase& c, std::ostream* os) { *os << c.name; }

class Cleaning : public ::testing::TestWithParam<CleanCase> {};

TEST_P(Cleaning, GivesTheTextAndCounts) {
    const CleanCase& c = GetParam();
    // The CleanValue starts with stale text and a count of 7. The expectations then prove that
    // clean_value replaces both rather than appending, since a leftover 7 would show in every
    // count.
    CleanValue v;
    v.text = "left over from a value before";
    v.controls_left_out = 7;
    clean_value(c.raw, v);
    EXPECT_EQ(v.text, c.text);
    EXPECT_EQ(v.controls_left_out, c.left_out);
    EXPECT_EQ(v.several_lines, c.several_lines);
    EXPECT_EQ(v.ascii, c.ascii);
}

// The lambda turns each case's name into the test's suffix. Among the cases, a lone \r or \n
// becomes \r\n, and each \r\r\n collapses into one \r\n, while \r\n\r\n stays two breaks. A value
// that is not valid UTF-8 is read as Windows-1252 and comes out as UTF-8 with ascii false.
INSTANTIATE_TEST_SUITE_P(
    Values, Cleaning,
    ::testing::Values(
        CleanCase{"Empty", "", "", 0, false, true},
        CleanCase{"OnlyBlanksAndControls", " \t\r\n\x01 ", "", 0, false, true},
        CleanCase{"Trimmed", "  W1AW \t", "W1AW", 0, false, true},
        CleanCase{"InnerBlanksKept", "a  b", "a  b", 0, false, true},
        CleanCase{"TabBecomesBlank", "a\tb", "a b", 0, false, true},
        CleanCase{"CrLf", "a\r\nb", "a\r\nb", 0, true, true},
        CleanCase{"LoneLf", "a\nb", "a\r\nb", 0, true, true},
        CleanCase{"LoneCr", "a\rb", "a\r\nb", 0, true, true},
        CleanCase{"BackupCrCrLf", "a\r\r\nb\r\r\nc", "a\r\nb\r\nc", 0, true, true},
        CleanCase{"EmptyLineKept", "a\n\nb", "a\r\n\r\nb", 0, true, true},
        CleanCase{"CrLfCrLfIsTwoBreaks", "a\r\n\r\nb", "a\r\n\r\nb", 0, true, true},
        CleanCase{"C0ControlsLeftOut", "a\x01" "b\x1F" "c\x7F" "d", "abcd", 3, false, true},
        CleanCase{"NulLeftOut", std::string("a\0b", 3), "ab", 1, false, true},
        CleanCase{"Utf8Kept", "Jos\xC3\xA9", "Jos\xC3\xA9", 0, false, false},
        CleanCase{"Windows1252Converted", "Jos\xE9 \x80", "Jos\xC3\xA9 \xE2\x82\xAC", 0, false, false},
        CleanCase{"UnassignedWindows1252ByteIsAControl", "a\x81" "b", "ab", 1, false, true},
        CleanCase{"Utf8C1ControlLeftOut", "a\xC2\x85" "b", "ab", 1, false, true},
        CleanCase{"NonCharactersLeftOut", "a\xEF\xBF\xBE" "b\xEF\xBF\xBF", "ab", 2, false, true},
        CleanCase{"ControlBetweenBlanksLeavesNoEdge", " \x81 abc \x81 ", "abc", 2, false, true},
        CleanCase{"BreakAtTheEndTrimmed", "abc\r\n\x01", "abc", 0, false, true},
        CleanCase{"TagLikeTextKept", "<EOR><CALL:4>W1AW", "<EOR><CALL:4>W1AW", 0, false, true},
        CleanCase{"FourByteUtf8Kept", "\xF0\x9F\x93\xBB", "\xF0\x9F\x93\xBB", 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The standard form of each kind of value --------------------------------

struct RuleCase {
    // One check of standard_value: `raw` is cleaned first, as the export does, then judged by
    // `rule`.
    const char* name;
    ValueRule rule;
    // Text and Lines refuse non-ASCII when this is false and accept it when true, per the
    // Without/WithTwin cases. AppText accepts non-ASCII with it false.
    bool has_intl;
    std::string raw;
    bool valid;
    // Compared only for valid cases; what `out` holds after a refusal is not checked.
    std::string standard;  // when valid
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class Rules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(Rules, AcceptNormaliseOrRefuse) {
    const RuleCase& c = GetParam();
    CleanValue v;
    // Cleaning runs first, so FrequencyTrimmed's surrounding blanks are gone before the Frequency
    // rule sees the value.
    clean_value(c.raw, v);
    // A valid case must replace "stale", which proves standard_value assigns `out` instead of
    // appending to it.
    std::string out = "stale";
    const bool valid = standard_value(c.rule, c.has_intl, v, out);
    EXPECT_EQ(valid, c.valid);
    if (c.valid) {
        EXPECT_EQ(out, c.standard);
    }
}

// Dates: only the stored slash form or eight plain digits pass, and the form comes out as eight
// digits. A leap day passes only in a real leap year, so a year divisible by 100 but not 400 is
// refused, while one divisible by 400 passes. Years before 1930 are refused. Times: HH:MM[:SS] or
// four or six digits, with hour below 24 and minutes and seconds below 60. DXCC: leading zeros are
// dropped ("0091" gives "91", "000" gives "0"), 522 is the highest code accepted, and a 20-digit
// number is refused.
INSTANTIATE_TEST_SUITE_P(
    Values, Rules,
    ::testing::Values(
        RuleCase{"DateStored", ValueRule::Date, false, "2024/03/01", true, "20240301"},
        RuleCase{"DateDigits", ValueRule::Date, false, "20240301", true, "20240301"},
        RuleCase{"DateLeapDay", ValueRule::Date, false, "2024/02/29", true, "20240229"},
        RuleCase{"DateNoLeapDay", ValueRule::Date, false, "2023/02/29", false, ""},
        RuleCase{"DateCenturyNoLeap", ValueRule::Date, false, "2100/02/29", false, ""},
        RuleCase{"Date2000Leap", ValueRule::Date, false, "2000/02/29", true, "20000229"},
        RuleCase{"DateSlashesOnly", ValueRule::Date, false, "//", false, ""},
        RuleCase{"DateIso", ValueRule::Date, false, "2024-03-01", false, ""},
        RuleCase{"DateMonth13", ValueRule::Date, false, "2024/13/01", false, ""},
        RuleCase{"DateDay0", ValueRule::Date, false, "2024/03/00", false, ""},
        RuleCase{"DateApril31", ValueRule::Date, false, "2024/04/31", false, ""},
        RuleCase{"DateBefore1930", ValueRule::Date, false, "1929/12/31", false, ""},
        RuleCase{"Date1930", ValueRule::Date, false, "1930/01/01", true, "19300101"},
        RuleCase{"DateSlashesElsewhere", ValueRule::Date, false, "20/24/0301", false, ""},
        RuleCase{"DateLetters", ValueRule::Date, false, "2024/0a/01", false, ""},
        RuleCase{"DateSignedDigits", ValueRule::Date, false, "+2024301", false, ""},
        RuleCase{"TimeStored", ValueRule::Time, false, "12:34:56", true, "123456"},
        RuleCase{"TimeHoursMinutes", ValueRule::Time, false, "12:34", true, "1234"},
        RuleCase{"TimeSixDigits", ValueRule::Time, false, "000000", true, "000000"},
        RuleCase{"TimeFourDigits", ValueRule::Time, false, "2359", true, "2359"},
        RuleCase{"TimeHour24", ValueRule::Time, false, "24:00:00", false, ""},
        RuleCase{"TimeMinute60", ValueRule::Time, false, "12:60", false, ""},
        RuleCase{"TimeSecond60", ValueRule::Time, false, "12:00:60", false, ""},
        RuleCase{"TimeColonsElsewhere", ValueRule::Time, false, "1:234:56", false, ""},
        RuleCase{"TimeWord", ValueRule::Time, false, "noon", false, ""},
        RuleCase{"TimeFiveDigits", ValueRule::Time, false, "12345", false, ""},
        RuleCase{"TimeExtraColon", ValueRule::Time, false, "12::34", false, ""},
        RuleCase{"FrequencyTrimmed", ValueRule::Frequency, false, " 14.074 ", true, "14.074"},
        RuleCase{"FrequencyInteger", ValueRule::Frequency, false, "7", true, "7"},
        RuleCase{"FrequencyLeadingPoint", ValueRule::Frequency, false, ".137", true, ".137"},
        RuleCase{"FrequencyComma", ValueRule::Frequency, false, "14,074", false, ""},
        RuleCase{"FrequencyTwoPoints", ValueRule::Frequency, false, "14.0.74", false, ""},
        RuleCase{"FrequencyPointOnly", ValueRule::Frequency, false, ".", false, ""},
        RuleCase{"FrequencyUnit", ValueRule::Frequency, false, "14.074 MHz", false, ""},
        RuleCase{"FrequencyNegative", ValueRule::Frequency, false, "-14", false, ""},
        RuleCase{"DxccPlain", ValueRule::Dxcc, false, "291", true, "291"},
        RuleCase{"DxccLeadingZeros", ValueRule::Dxcc, false, "0091", true, "91"},
        RuleCase{"DxccZero", ValueRule::Dxcc, false, "000", true, "0"},
        RuleCase{"DxccWord", ValueRule::Dxcc, false, "USA", false, ""},
        RuleCase{"DxccNegative", ValueRule::Dxcc, false, "-1", false, ""},
        RuleCase{"DxccDecimal", ValueRule::Dxcc, false, "291.0", false, ""},
        RuleCase{"DxccLastEntity", ValueRule::Dxcc, false, "522", true, "522"},
        RuleCase{"DxccPastTheList", ValueRule::Dxcc, false, "523", false, ""},
        RuleCase{"DxccManyZerosThenCode", ValueRule::Dxcc, false, "0000000000291", true, "291"},
        RuleCase{"DxccHuge", ValueRule::Dxcc, false, "99999999999999999999", false, ""},
        RuleCase{"BandUpper", ValueRule::Band, false, "80M", true, "80m"},
        RuleCase{"BandCm", ValueRule::Band, false, "70CM", true, "70cm"},
        RuleCase{"BandDecimal", ValueRule::Band, false, "1.25m", true, "1.25m"},
        RuleCase{"BandSubmm", ValueRule::Band, false, "SUBMM", true, "submm"},
        RuleCase{"BandNotInList", ValueRule::Band, false, "11m", false, ""},
        RuleCase{"BandNumberOnly", ValueRule::Band, false, "80", false, ""},
        RuleCase{"ModeUpper", ValueRule::Mode, false, "cw", true, "CW"},
        RuleCase{"ModeOfSubmode", ValueRule::Mode, false, "USB", true, "SSB"},
        RuleCase{"ModeLegacyPacket", ValueRule::Mode, false, "PACKET", true, "PKT"},
        RuleCase{"ModeLegacyAnyCase", ValueRule::Mode, false, "Pactor2", true, "PAC"},
        RuleCase{"ModeUnknown", ValueRule::Mode, false, "SSTV2", false, ""},
        RuleCase{"GridSix", ValueRule::Grid, false, "FN42aa", true, "FN42aa"},
        RuleCase{"GridEight", ValueRule::Grid, false, "fn42aa11", true, "fn42aa11"},
        RuleCase{"GridTwo", ValueRule::Grid, false, "JO", true, "JO"},
        RuleCase{"GridFieldS", ValueRule::Grid, false, "SN42", false, ""},
        RuleCase{"GridSubsquareY", ValueRule::Grid, false, "FN42ya", false, ""},
        RuleCase{"GridOddLength", ValueRule::Grid, false, "FN4", false, ""},
        RuleCase{"GridTen", ValueRule::Grid, false, "FN42aa11bb", false, ""},
        RuleCase{"QslSentLower", ValueRule::QslSent, false, "y", true, "Y"},
        RuleCase{"QslSentQueued", ValueRule::QslSent, false, "Q", true, "Q"},
        RuleCase{"QslSentX", ValueRule::QslSent, false, "X", false, ""},
        RuleCase{"QslSentWord", ValueRule::QslSent, false, "Yes", false, ""},
        RuleCase{"QslRcvdQueuedIsNoStatus", ValueRule::QslRcvd, false, "Q", false, ""},
        RuleCase{"QslRcvdDeprecatedV", ValueRule::QslRcvd, false, "V", false, ""},
        RuleCase{"QslRcvdIgnored", ValueRule::QslRcvd, false, "i", true, "I"},
        RuleCase{"TextAscii", ValueRule::Text, false, "W1AW/P", true, "W1AW/P"},
        RuleCase{"TextNonAsciiWithoutTwin", ValueRule::Text, false, "\xC3\x98Z1A", false, ""},
        RuleCase{"TextNonAsciiWithTwin", ValueRule::Text, true, "J\xC3\xB6rg", true, "J\xC3\xB6rg"},
        RuleCase{"TextLineBreak", ValueRule::Text, true, "a\nb", false, ""},
        RuleCase{"LinesLineBreak", ValueRule::Lines, true, "a\nb", true, "a\r\nb"},
        RuleCase{"LinesNonAsciiWithoutTwin", ValueRule::Lines, false, "\xC3\xA9", false, ""},
        RuleCase{"RemarksAnything", ValueRule::Remarks, true, "\xC3\xA9\r\nx", true, "\xC3\xA9\r\nx"},
        RuleCase{"AppTextAnything", ValueRule::AppText, false, "\xC3\xA9\nx", true, "\xC3\xA9\r\nx"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Enumerations --------------------------------------------------------------

TEST(Enumerations, ModesAndSubmodes) {
    // The expected mode and submode for one text. An empty submode means the text itself names a
    // mode.
    struct Case {
        const char* text;
        const char* mode;
        const char* submode;
    };
    // Case is ignored on input, and the output is in capitals. A submode brings its parent mode
    // ("lsb" gives SSB/LSB). Legacy names such as PACKET or pactor1 give a mode alone, while
    // AMTORFEC gives a mode and a submode.
    const Case cases[] = {
        {"SSB", "SSB", ""},         {"lsb", "SSB", "LSB"},           {"PSK31", "PSK", "PSK31"},
        {"ft8", "FT8", ""},         {"FT4", "MFSK", "FT4"},          {"C4FM", "DIGITALVOICE", "C4FM"},
        {"dstar", "DIGITALVOICE", "DSTAR"},                          {"Olivia 8/250", "OLIVIA", "OLIVIA 8/250"},
        {"VARA HF", "DYNAMIC", "VARA HF"},                           {"JT9H FAST", "JT9", "JT9H FAST"},
        {"PACKET", "PKT", ""},      {"packet", "PKT", ""},           {"AMTOR", "TOR", ""},
        {"pactor1", "PAC", ""},     {"CLOVER", "CLO", ""},           {"AMTORFEC", "TOR", "AMTORFEC"},
        {"PCW", "CW", "PCW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto m = standard_mode(c.text);
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->mode, c.mode);
        EXPECT_EQ(m->submode, c.submode);
    }
    // Refused: an empty text, a prefix of a known name, a trailing blank (standard_mode does no
    // trimming of its own), another separator, a pair, and a name that is not on the list.
    for (const char* text : {"", "PACKE", "USB ", "PSK-31", "SSB/USB", "DIGITAL"})
        EXPECT_FALSE(standard_mode(text).has_value()) << text;
}

TEST(Enumerations, EveryBandOfTheListInLowerCase) {
    // The whole expected band list, in the lower-case spelling that standard_band must return.
    const char* bands[] = {"2190m", "630m", "560m", "160m", "80m", "60m", "40m", "30m", "20m", "17m", "15m",
                           "12m", "10m", "8m", "6m", "5m", "4m", "2m", "1.25m", "70cm", "33cm", "23cm",
                           "13cm", "9cm", "6cm", "3cm", "1.25cm", "6mm", "4mm", "2.5mm", "2mm", "1mm", "submm"};
    for (const char* b : bands) {
        std::string upper = b;
        // Each band is looked up in capitals, proving the match ignores case and returns the
        // list's spelling. The cast to unsigned char keeps std::toupper defined for any byte.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(standard_band(upper), std::optional<std::string_view>(b)) << b;
    }
    // "2.5m" is refused although "2.5mm" is listed, and so are a bare number, a bare unit, an
    // empty text and a blank inside.
    for (const char* b : {"11m", "220", "2.5m", "m", "", "20 m"}) EXPECT_FALSE(standard_band(b)) << b;
}

// ---- Windows-1252 and UTF-8 -----------------------------------------------------

TEST(Windows1252, EveryByteAsItsCodePoint) {
    // The code page's table for 0x80-0x9F, and Latin-1 above.
    const char32_t high[32] = {0x20AC, 0x81, 0x201A, 0x192, 0x201E, 0x2026, 0x2020, 0x2021,
                               0x2C6, 0x2030, 0x160, 0x2039, 0x152, 0x8D, 0x17D, 0x8F,
                               0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                               0x2DC, 0x2122, 0x161, 0x203A, 0x153, 0x9D, 0x17E, 0x178};
    // Every byte value is tried. Below 0x80 a byte is its own code point, 0x80 to 0x9F come from
    // `high`, and from 0xA0 up the code point equals the byte.
    for (int b = 0; b < 256; ++b) {
        const char32_t cp = b < 0x80 ? static_cast<char32_t>(b) : b < 0xA0 ? high[b - 0x80] : static_cast<char32_t>(b);
        std::u32string one(1, cp);
        std::string expected;
        // The expected UTF-8 is encoded by hand: one byte below 0x80, two below 0x800, three
        // otherwise. No four-byte branch is needed because every value in `high` is below 0x10000.
        // For example, byte 0xE9 gives 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
        if (cp < 0x80) expected += static_cast<char>(cp);
        else if (cp < 0x800) expected += {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
        else expected += {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (cp & 0x3F))};
        // Starting from "x" checks that the function appends to `out` instead of overwriting it.
        std::string out = "x";
        append_windows1252_as_utf8(std::string(1, static_cast<char>(b)), out);
        EXPECT_EQ(out, "x" + expected) << "byte " << b;
        // This holds for the table entries equal to their own byte as well, such as 0x81. Those
        // give C1 code points, which must still be well-formed UTF-8.
        EXPECT_TRUE(is_valid_utf8(out)) << "byte " << b;
    }
}

TEST(Utf8Check, WellFormedOnly) {
    struct Case {
        std::string text;
        bool valid;
    };
    // In the last case the lead byte 0xC3 is followed by 0x28, which is not a continuation byte
    // (0x80 to 0xBF), so the sequence is invalid even though both bytes are complete.
    const Case cases[] = {
        {"", true}, {"abc", true}, {"\xC3\xA9", true}, {"\xE2\x82\xAC", true}, {"\xF0\x9F\x93\xBB", true},
        {"\xF4\x8F\xBF\xBF", true},             // U+10FFFF
        {"\xC3", false},                         // cut short
        {"\xE2\x82", false},
        {"\xC0\xAF", false}, {"\xC1\xBF", false},  // overlong
        {"\xE0\x9F\xBF", false}, {"\xF0\x8F\xBF\xBF", false},
        {"\xED\xA0\x80", false},                 // surrogate
        {"\xF4\x90\x80\x80", false},             // above U+10FFFF
        {"\xF5\x80\x80\x80", false}, {"\xFF", false}, {"\x80", false},
        {"\xC3\xA9\xE9", false},                 // UTF-8, then a Latin-1 byte
        {"\xC3\x28", false},
    };
    // PrintToString shows the bytes escaped, so a failing case can be read in the report.
    for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << testing::PrintToString(c.text);
}

// ---- The header's timestamp -------------------------------------------------------

TEST(Timestamp, UtcCalendar) {
    // Seconds counted from 1970 in UTC. 86399 is one second short of a day, so it shows 235959 of
    // day one. The third and fourth counts are also 86399 apart, giving the start and end of one
    // day. The last count needs more than 32 bits, hence std::int64_t.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "19700101 000000"},           {1700000000, "20231114 221320"},
        {951782400, "20000229 000000"},   {951868799, "20000229 235959"},
        {4102444800, "21000101 000000"},  {1709251199, "20240229 235959"},
        {86399, "19700101 235959"},       {253402300799, "99991231 235959"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(utc_timestamp(seconds), text) << seconds;
}

TEST(Timestamp, SourceDateEpoch) {
    // created_timestamp reads the text of SOURCE_DATE_EPOCH, as the export tests set it, and gives
    // the same form as utc_timestamp.
    EXPECT_EQ(exporter::created_timestamp("1700000000"), "20231114 221320");
    EXPECT_EQ(exporter::created_timestamp("0"), "19700101 000000");
    // Unset or empty: now, in the same form.
    const std::string now = exporter::created_timestamp(nullptr);
    EXPECT_EQ(now.size(), 15u);
    // Comparing as strings works because the form is fixed-width and begins with the year, so the
    // text sorts in time order.
    EXPECT_GE(now, "20260101 000000");
    EXPECT_EQ(exporter::created_timestamp("").size(), 15u);
    // Each of these throws EConvertError: a sign, a fraction, a blank on either side, hex,
    // letters, and a count larger than the largest in the UtcCalendar table.
    for (const char* bad : {"-1", "1.5", "12 ", " 12", "0x10", "abc", "999999999999"})
        EXPECT_THROW(exporter::created_timestamp(bad), EConvertError) << bad;
}

// ---- The file form from the name ------------------------------------------------

TEST(FileForm, ByTheEndOfTheName) {
    using exporter::ExportFormat;
    // The extension decides the form, whatever its case, and "-" gives ADI. A bare ".adi", a later
    // extension after .adi, an empty name, "--" and a name without a dot all give no form.
    const std::pair<const char*, std::optional<ExportFormat>> cases[] = {
        {"log.adi", ExportFormat::Adi}, {"LOG.ADI", ExportFormat::Adi}, {"a.AdI", ExportFormat::Adi},
        {"log.adx", ExportFormat::Adx}, {"x/y.ADX", ExportFormat::Adx}, {"-", ExportFormat::Adi},
        {"log.adif", std::nullopt},      {"log.xml", std::nullopt},      {".adi", std::nullopt},
        {"log.adi.bak", std::nullopt},   {"", std::nullopt},             {"--", std::nullopt},
        {"adi", std::nullopt},
    };
    for (const auto& [name, form] : cases) EXPECT_EQ(exporter::format_of(name), form) << name;
}

// ---- The lines on standard error ---------------------------------------------------

TEST(TallyReport, OneLineEachAndNothingWithoutCounts) {
    ExportTally t;
    // An empty tally gives no text at all, so a run without counts writes nothing to standard
    // error.
    EXPECT_EQ(exporter::tally_report(t), "");
    // position() turns a Column into its index in the tally's per-column arrays.
    t.not_valid[position(Column::Band)] = 2;
    t.not_valid[position(Column::Date)] = 1;
    // Date is listed before Band although Band was counted first, so the line follows a fixed
    // order of columns rather than the order in which counts arrive.
    EXPECT_EQ(exporter::tally_report(t),
              "qsoexport: values that are not valid ADIF, kept in APP_QSOTOOLS_ fields: Date 1, Band 2\n");
    t.controls_left_out[position(Column::QSLMessage)] = 3;
    // Controls left out get their own second line, after the line of values that are not valid
    // ADIF.
    EXPECT_EQ(exporter::tally_report(t),
              "qsoexport: values that are not valid ADIF, kept in APP_QSOTOOLS_ fields: Date 1, Band 2\n"
              "qsoexport: control characters left out: QSLMessage 3\n");
}

}  // namespace
}  // namespace qso
