// The conversions of captured values into column texts.
#include "adif/import_conversions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/text.h"

namespace qso {
namespace {

// One row of the conversion table: the name gives the generated test its name, and convert writes
// its result into the string it is handed, which is the form every conversion here takes, either
// directly or through the two wrappers below.
struct Case {
    const char* name;
    std::function<void(std::string_view, std::string&)> convert;
    std::string in;
    std::string out;
};

// Fits restore_line_breaks, which is handed out and returns a view, to the table's form: the view
// is copied into a new string before that string is moved into out.
void restored_line_breaks(std::string_view in, std::string& out) {
    out = std::string(adif::restore_line_breaks(in, out));
}

// Fits restored_from_backup to the table's form in the same way, copying its returned view before
// it replaces out.
void restored_after_backup(std::string_view in, std::string& out) {
    out = std::string(adif::restored_from_backup(in, out));
}

class Conversion : public ::testing::TestWithParam<Case> {};

TEST_P(Conversion, GivesTheColumnText) {
    // Out starts with text so that every case shows the conversion replaces what out held rather
    // than appending to it; for example, DateEmpty must leave "" behind, not "left over".
    std::string out = "left over";
    GetParam().convert(GetParam().in, out);
    EXPECT_EQ(out, GetParam().out);
}

// The last argument names each test after Case::name, so names must stay unique and made of
// letters and digits. The rows show that a date gets "/" after its fourth and sixth bytes whatever
// its length ("202" gives "202//"), that a time of four digits gets ":00" while five or seven give
// "", and that three CRs before an LF keep two, since only one CR of a CR CR LF is taken away.
INSTANTIATE_TEST_SUITE_P(
    Cases, Conversion,
    ::testing::Values(
        Case{"DateFull", adif::convert_date, "20240301", "2024/03/01"},
        Case{"DateSevenChars", adif::convert_date, "2024030", "2024/03/0"},
        Case{"DateShort", adif::convert_date, "202", "202//"},
        Case{"DateEmpty", adif::convert_date, "", ""},
        Case{"DateLongerIgnoresTail", adif::convert_date, "2024030199", "2024/03/01"},
        Case{"DateNotChecked", adif::convert_date, "abcdefgh", "abcd/ef/gh"},
        Case{"TimeSix", adif::convert_time, "123045", "12:30:45"},
        Case{"TimeFour", adif::convert_time, "1430", "14:30:00"},
        Case{"TimeFive", adif::convert_time, "14300", ""},
        Case{"TimeEmpty", adif::convert_time, "", ""},
        Case{"TimeSevenEmpty", adif::convert_time, "1430001", ""},
        Case{"TimeLettersNotChecked", adif::convert_time, "ab cd ", "ab: c:d "},
        Case{"BandLowered", adif::convert_band, "20M", "20m"},
        Case{"BandOtherBytesKept", adif::convert_band, "70CM \xc4", "70cm \xc4"},
        Case{"AddressBackupBreak", adif::clean_up_address, "A\r\r\nB", "A\r\nB"},
        Case{"AddressLoneCrs", adif::clean_up_address, "A\rB\rC", "A\r\nB\r\nC"},
        Case{"AddressTrailingCr", adif::clean_up_address, "A\r", "A\r\n"},
        Case{"AddressStopsAtFirstCrLf", adif::clean_up_address, "A\r\nB\rC", "A\r\nB\rC"},
        Case{"AddressLoneCrThenCrLf", adif::clean_up_address, "A\rB\r\nC\rD", "A\r\nB\r\nC\rD"},
        Case{"AddressLfRuns", adif::clean_up_address, "A\n\n\nB", "A\nB"},
        Case{"AddressCrRunsBeforeLf", adif::clean_up_address, "A\r\r\r\n\nB\r\rC", "A\r\nB\rC"},
        Case{"AddressEmpty", adif::clean_up_address, "", ""},
        Case{"AddressNoBreaks", adif::clean_up_address, "1 Main St", "1 Main St"},
        // The backup stores each LF as CR LF: CR LF comes back from CR CR LF.
        Case{"BreakFromTheBackup", restored_line_breaks, "line one\r\r\nline two", "line one\r\nline two"},
        Case{"BreakOfALoneLfStaysCrLf", restored_line_breaks, "Jim\r\nBob", "Jim\r\nBob"},
        Case{"BreakOfCrCrLf", restored_line_breaks, "a\r\r\r\nb", "a\r\r\nb"},
        Case{"BreakSeveral", restored_line_breaks, "\r\r\na\r\r\n\r\r\nb\r\r\n", "\r\na\r\n\r\nb\r\n"},
        Case{"BreakLoneCrAndLfKept", restored_line_breaks, "a\rb\nc\r\rd", "a\rb\nc\r\rd"},
        Case{"BreakNoneUnchanged", restored_line_breaks, "<b>Bob</b> \xe9", "<b>Bob</b> \xe9"},
        Case{"BreakEmpty", restored_line_breaks, "", ""},
        // A written value as the reader captures it from the file, and as a
        // restore then holds it.
        Case{"CapturedLfAsCrLf", adif::captured_from_backup, "a\nb", "a\r\nb"},
        Case{"CapturedCrLfWidened", adif::captured_from_backup, "a\r\nb", "a\r\r\nb"},
        Case{"CapturedControlsLeftOut", adif::captured_from_backup, std::string("\t1\x01" "2\x7f" "3\0", 8), "123"},
        Case{"CapturedHighBytesKept", adif::captured_from_backup, "\x80\xff<eor>", "\x80\xff<eor>"},
        Case{"RestoredCrLfBack", restored_after_backup, "a\r\nb", "a\r\nb"},
        Case{"RestoredLoneLfAsCrLf", restored_after_backup, "a\nb", "a\r\nb"},
        Case{"RestoredTabBetweenCrAndLf", restored_after_backup, "a\r\t\nb", "a\r\nb"},
        Case{"RestoredDelLeftOut", restored_after_backup, "12\x7f" "34", "1234"},
        Case{"RestoredPlainUnchanged", restored_after_backup, "K1AB/P", "K1AB/P"}),
    [](const auto& info) { return std::string(info.param.name); });

// A captured operator that is empty or holds only blanks, tabs and line ends gives way to the
// typed callsign exactly as typed ("k1ab" stays lower case); any other captured text is kept,
// surrounding spaces included.
TEST(ChooseOperator, BlankTakesTheTypedCallsign) {
    struct C {
        std::string captured, typed, expected;
    };
    for (const C& c : {C{"", "K1AB", "K1AB"}, C{"   ", "K1AB", "K1AB"}, C{"\t\r\n", "K1AB", "K1AB"},
                       C{" W1AW", "K1AB", " W1AW"}, C{"W1AW ", "K1AB", "W1AW "}, C{"", "", ""},
                       C{"   ", "k1ab", "k1ab"}}) {
        // The quotes around the captured text in the message keep the blank cases apart from one
        // another.
        EXPECT_EQ(adif::choose_operator(c.captured, c.typed), c.expected) << "'" << c.captured << "'";
    }
}

// The cut counts bytes, not characters, and comes after control bytes are dropped. "\xc3\xa9" plus
// sixteen letters keeps the two-byte letter and thirteen letters, fifteen bytes in all. Sixteen
// tabs before seventeen letters still leave fifteen letters, because the tabs go before the cut.
TEST(TypedCallsign, UpperCasedAndCutAtFifteen) {
    struct C {
        std::string typed, expected;
    };
    for (const C& c : {C{"k1ab", "K1AB"}, C{"dl1abc/p", "DL1ABC/P"}, C{"", ""},
                       C{"abcdefghijklmnopq", "ABCDEFGHIJKLMNO"},
                       C{"\xc3\xa9" "abcdefghijklmnop", "\xc3\xa9" "ABCDEFGHIJKLMN"},
                       C{"oe3\xc3\xa4", "OE3\xc3\xa4"},
                       C{"k1\tab\x1b", "K1AB"}, C{std::string("\0k1ab\0", 6), "K1AB"},
                       C{"\r\n\x7f\x01\x1f", ""},
                       C{"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\tabcdefghijklmnopq", "ABCDEFGHIJKLMNO"}}) {
        EXPECT_EQ(adif::typed_callsign(c.typed), c.expected);
    }
}

TEST(TypedCallsign, EveryByteValueAnywhere) {
    // Each byte value at the start, in the middle and at the end of a line:
    // control bytes vanish without taking a place among the fifteen, every
    // other byte stays where it was (ASCII letters as capitals).
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        // The control bytes are those below 0x20 and DEL; bytes 0x80 to 0xFF count as ordinary
        // bytes and must stay.
        const bool control = b < 0x20 || b == 0x7F;
        for (const std::string& text : {std::string(1, byte) + "k1ab", "k1" + std::string(1, byte) + "ab",
                                        "k1ab" + std::string(1, byte)}) {
            SCOPED_TRACE(b);
            std::string expected;
            // The expected text drops only the tested byte, and only when it is a control byte, so
            // a byte equal to one of "k1ab"'s own letters is kept and upper-cased like the rest.
            for (char c : text)
                if (!(c == byte && control)) expected.push_back(to_upper_ascii(c));
            const std::string got = adif::typed_callsign(text);
            EXPECT_EQ(got, expected);
            // The cast to unsigned char matters where char is signed: without it, bytes above 0x7F
            // would be negative and would pass the check below 0x20.
            for (char c : got) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F);
        }
    }
}

TEST(CleanUpAddress, LongAddressOfLoneCrsStaysLinear) {
    // Many lone CRs, widened in place from the end: each gets its LF.
    std::string in;
    for (int i = 0; i < 200000; ++i) in += "x\r";
    std::string out;
    adif::clean_up_address(in, out);
    // Two hundred thousand "x\r" pairs make 400000 bytes of input, and each lone CR gains an LF,
    // so the output is 600000 bytes; a conversion that shifted the tail once per CR would take
    // quadratic time here.
    ASSERT_EQ(out.size(), in.size() + 200000);
    EXPECT_EQ(out.substr(0, 6), "x\r\nx\r\n");
    EXPECT_EQ(out.substr(out.size() - 3), "x\r\n");
}

}  // namespace
}  // namespace qso
