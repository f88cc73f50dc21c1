// Typed Paradox values as the log's text forms: dates, times, timestamps,
// numbers, integers, logicals and BCD, with blanks and values no table holds.
#include "paradox/paradox_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/errors.h"
#include "tests/support/paradox_writer.h"

namespace qso::paradox {
namespace {

namespace px = test::px;

// Turns a converter that writes into a caller's string into one that returns its text, so each
// case compares in one expression; out is emptied before the call, so the result holds only what f
// wrote.
std::string as_text(void (*f)(std::string_view, std::string&), const std::string& stored) {
    std::string out = "stale";
    out.clear();
    f(stored, out);
    return out;
}

TEST(ParadoxValues, DatesCountDaysFromYearOne) {
    struct Case {
        std::string stored;
        std::string text;
    };
    for (const Case& c : {
             // The two dates the format notes give with their stored numbers.
             Case{px::integer(728783, 4), "1996/05/04"},
             Case{px::integer(36160, 4), "0100/01/01"},
             Case{px::integer(1, 4), "0001/01/01"},
             Case{px::date(2000, 2, 29), "2000/02/29"},
             Case{px::date(1900, 3, 1), "1900/03/01"},
             Case{px::date(2024, 12, 31), "2024/12/31"},
             Case{px::date(9999, 12, 31), "9999/12/31"},
             Case{std::string(4, '\0'), ""},
             // The smallest long is how a blank is stored.
             Case{px::integer(-2147483648LL, 4), ""},
         }) {
        EXPECT_EQ(as_text(date_text, c.stored), c.text);
    }
    // Each of these is refused rather than shown: 0 and -1 come before day 1 (0001/01/01), 3652060
    // is one day past 9999/12/31 (day 3652059), and -2147483647 is one above the blank marker, so
    // it is an ordinary out-of-range day.
    for (std::int64_t bad : {0LL, -1LL, 3652060LL, 2147483647LL, -2147483647LL}) {
        EXPECT_THROW(as_text(date_text, px::integer(bad, 4)), EConvertError) << bad;
    }
}

TEST(ParadoxValues, EveryDayOfFourHundredYearsRoundTrips) {
    // The writer's day count and the reader's calendar agree on every day of
    // a full Gregorian cycle, leap rules included.
    int y = 1800, m = 1, d = 1;
    // Month lengths of a common year; February's extra leap day is added where the day rolls over.
    const int days_in[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Two decimal digits of 0..99, so the year is built as two(y / 100) + two(y % 100), e.g. 1999
    // gives "19" + "99".
    const auto two = [](int v) { return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10); };
    // 146097 is 400 * 365 + 97 leap days, so the loop visits 1800/01/01 through 2199/12/31 exactly
    // once each.
    for (int i = 0; i < 146097; ++i) {
        const std::string expect = two(y / 100) + two(y % 100) + "/" + two(m) + "/" + two(d);
        ASSERT_EQ(as_text(date_text, px::date(y, m, d)), expect);
        // Gregorian rule: 1900 and 2100 are not leap years, 2000 is, and all three fall inside the
        // loop.
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        // The bool adds one day only to February of a leap year, giving 29.
        if (++d > days_in[m - 1] + (m == 2 && leap)) {
            d = 1;
            if (++m > 12) m = 1, ++y;
        }
    }
}

// Milliseconds are cut off, not rounded: 14:30:05.999 shows as 14:30:05. 86400000 is 24 * 60 * 60
// * 1000, one past the last millisecond of a day, so it is the first value refused.
TEST(ParadoxValues, TimesDropMilliseconds) {
    EXPECT_EQ(as_text(time_text, px::time(0, 0, 0)), "00:00:00");
    EXPECT_EQ(as_text(time_text, px::time(14, 30, 5, 999)), "14:30:05");
    EXPECT_EQ(as_text(time_text, px::time(23, 59, 59, 999)), "23:59:59");
    EXPECT_EQ(as_text(time_text, std::string(4, '\0')), "");
    EXPECT_THROW(as_text(time_text, px::integer(86400000, 4)), EConvertError);
    EXPECT_THROW(as_text(time_text, px::integer(-1, 4)), EConvertError);
}

TEST(ParadoxValues, TimestampsShowThePartTheColumnHolds) {
    const std::string ts = px::timestamp(2024, 3, 1, 14, 30, 0);
    std::string out;
    // out is cleared between calls so each expectation sees only the text of one call.
    timestamp_text(ts, TimestampPart::Date, out);
    EXPECT_EQ(out, "2024/03/01");
    out.clear();
    timestamp_text(ts, TimestampPart::Time, out);
    EXPECT_EQ(out, "14:30:00");
    out.clear();
    timestamp_text(ts, TimestampPart::Both, out);
    EXPECT_EQ(out, "2024/03/01 14:30:00");
    out.clear();
    timestamp_text(std::string(8, '\0'), TimestampPart::Both, out);
    EXPECT_EQ(out, "");
    // A negative number and 1e300 are both refused rather than shown as some far date.
    EXPECT_THROW(timestamp_text(px::number(-5), TimestampPart::Both, out), EConvertError);
    EXPECT_THROW(timestamp_text(px::number(1e300), TimestampPart::Both, out), EConvertError);
}

// No exponent form and no trailing zeros: 1e20 prints all 21 digits, 1e-5 prints as 0.00001, and
// -0.0 prints as plain 0.
TEST(ParadoxValues, NumbersArePlainDecimal) {
    struct Case {
        double v;
        std::string text;
    };
    for (const Case& c : {Case{14.074, "14.074"}, Case{7, "7"}, Case{-54, "-54"}, Case{0, "0"}, Case{-0.0, "0"},
                          Case{0.5, "0.5"}, Case{-2.25, "-2.25"}, Case{1e20, "100000000000000000000"},
                          Case{1e-5, "0.00001"}, Case{3.14159265358979, "3.14159265358979"}}) {
        EXPECT_EQ(as_text(number_text, px::number(c.v)), c.text) << c.v;
    }
    // -54 as the format's users have found it stored.
    EXPECT_EQ(as_text(number_text, std::string("\x3F\xB4\xFF\xFF\xFF\xFF\xFF\xFF", 8)), "-54");
    EXPECT_EQ(as_text(number_text, std::string(8, '\0')), "");
    // Infinity and NaN have no decimal text and are refused.
    EXPECT_THROW(as_text(number_text, px::number(std::numeric_limits<double>::infinity())), EConvertError);
    EXPECT_THROW(as_text(number_text, px::number(std::numeric_limits<double>::quiet_NaN())), EConvertError);
}

TEST(ParadoxValues, IntegersOfEveryWidth) {
    // The expected texts show the stored form: high byte first with the top bit set for
    // non-negative values, so 80 00 is 0, 81 00 is 256 and 7F FF is -1.
    EXPECT_EQ(as_text(integer_text, std::string("\x80\x01", 2)), "1");
    EXPECT_EQ(as_text(integer_text, std::string("\x81\x00", 2)), "256");
    EXPECT_EQ(as_text(integer_text, std::string("\x7F\xFF", 2)), "-1");
    EXPECT_EQ(as_text(integer_text, std::string("\x80\x00", 2)), "0");
    EXPECT_EQ(as_text(integer_text, std::string(2, '\0')), "");
    for (std::int64_t v : {0LL, 1LL, -1LL, 291LL, 32767LL, -32767LL, 2147483647LL, -2147483647LL}) {
        // Values within plus or minus 32767 are also checked in the two-byte width; every value is
        // checked in the four-byte one.
        const int bytes = (v >= -32767 && v <= 32767) ? 2 : 4;
        EXPECT_EQ(as_text(integer_text, px::integer(v, bytes)), std::to_string(v));
        EXPECT_EQ(as_text(integer_text, px::integer(v, 4)), std::to_string(v));
    }
}

TEST(ParadoxValues, Logicals) {
    EXPECT_EQ(as_text(logical_text, px::logical(true)), "True");
    EXPECT_EQ(as_text(logical_text, px::logical(false)), "False");
    EXPECT_EQ(as_text(logical_text, std::string(1, '\0')), "");
    // A byte that is neither blank nor one of the two logical values the writer makes is refused.
    EXPECT_THROW(as_text(logical_text, std::string(1, '\x82')), EConvertError);
}

TEST(ParadoxValues, Bcd) {
    struct Case {
        std::string decimal;
        int decimals;
        std::string text;
    };
    for (const Case& c : {Case{"14.074", 4, "14.074"}, Case{"291", 0, "291"}, Case{"-2.5", 2, "-2.5"},
                          Case{"0", 2, "0"}, Case{"0.01", 2, "0.01"}, Case{"12345678901234567890", 0, "12345678901234567890"}}) {
        std::string out;
        // The same count of decimals goes to the writer and the reader, so 14.074 stored with 4
        // decimals reads back without the trailing zero.
        bcd_text(px::bcd(c.decimal, c.decimals), c.decimals, out);
        EXPECT_EQ(out, c.text) << c.decimal;
    }
    std::string out;
    bcd_text(std::string(17, '\0'), 2, out);
    EXPECT_EQ(out, "");
    // 0xA is no decimal digit, so putting it in a digit position of an otherwise valid value must
    // be refused.
    std::string bad = px::bcd("1", 0);
    bad[5] = '\xA0';
    EXPECT_THROW(bcd_text(bad, 0, out), EConvertError);
}

}  // namespace
}  // namespace qso::paradox
