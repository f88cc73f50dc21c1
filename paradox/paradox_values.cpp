/*
 * Turns the stored bytes of Paradox values into text appended to `out`. Each public function
 * appends nothing for an all-zero value; otherwise it decodes the bytes, with integers, dates and
 * times going through signed_value and numbers and timestamps through double_value. Date text
 * comes from civil_date, which date_text and timestamp_text share. Every EConvertError is thrown
 * before anything is appended, so `out` is left as it was when a value is rejected.
 */
#include "paradox/paradox_values.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/errors.h"

namespace qso::paradox {

namespace {

bool is_blank(std::string_view stored) {
    for (char c : stored) {
        if (c != 0) return false;
    }
    return true;
}

std::uint8_t byte_at(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

// Big-endian with the sign bit inverted: flipping it back gives two's complement.
std::int64_t signed_value(std::string_view stored) {
    // Flipping the top bit and then sign-extending from the stored width gives the value. For
    // example, a Short stored 0x80 0x05 becomes 0x0005 = 5, and one stored 0x7F 0xFF becomes
    // 0xFFFF, whose bit 15 is set, so it extends to -1.
    std::uint64_t v = byte_at(stored, 0) ^ 0x80u;
    for (std::size_t i = 1; i < stored.size(); ++i) v = (v << 8) | byte_at(stored, i);
    const unsigned bits = static_cast<unsigned>(stored.size() * 8);
    // An 8-byte value already fills the word; the bits < 64 guard also avoids a shift by 64, which
    // is undefined.
    if (bits < 64 && (v & (std::uint64_t{1} << (bits - 1)))) v |= ~std::uint64_t{0} << bits;
    return static_cast<std::int64_t>(v);
}

// Positive doubles have their sign bit set; negative ones are stored with
// every bit inverted, so the bytes sort like the numbers.
double double_value(std::string_view stored8) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) v = (v << 8) | byte_at(stored8, i);
    // A set top bit marks a positive value, so clearing it restores the IEEE bits. Otherwise the
    // value is negative and inverting every bit restores them.
    if (v & (std::uint64_t{1} << 63)) {
        v &= ~(std::uint64_t{1} << 63);
    } else {
        v = ~v;
    }
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

void two_digits(int v, std::string& out) {
    out += static_cast<char>('0' + v / 10);
    out += static_cast<char>('0' + v % 10);
}

constexpr std::int64_t kLastDay = 3652059;  // 9999/12/31
constexpr std::int64_t kMsPerDay = 86400000;

void civil_date(std::int64_t day, std::string& out) {
    if (day < 1 || day > kLastDay) {
        throw EConvertError("date value " + std::to_string(day) + " is not a date from year 1 to 9999");
    }
    // Days since 0000/03/01, then eras of 400 years (146097 days).
    std::int64_t z = day + 305;
    const std::int64_t era = z / 146097;
    const std::int64_t doe = z - era * 146097;
    // Subtracting the leap days gone by before dividing gives the year within the 400-year era,
    // from 0 to 399.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    if (m <= 2) ++y;
    const int year = static_cast<int>(y);
    // The range check keeps the year between 1 and 9999, so four digits always suffice.
    out += static_cast<char>('0' + year / 1000);
    out += static_cast<char>('0' + year / 100 % 10);
    two_digits(year % 100, out);
    out += '/';
    two_digits(m, out);
    out += '/';
    two_digits(d, out);
}

void clock_time(std::int64_t ms, std::string& out) {
    if (ms < 0 || ms >= kMsPerDay) {
        throw EConvertError("time value " + std::to_string(ms) + " is not a time of day");
    }
    // Integer division drops the milliseconds rather than rounding them.
    const int s = static_cast<int>(ms / 1000);
    two_digits(s / 3600, out);
    out += ':';
    two_digits(s / 60 % 60, out);
    out += ':';
    two_digits(s % 60, out);
}

}  // namespace

void date_text(std::string_view stored4, std::string& out) {
    if (is_blank(stored4)) return;
    civil_date(signed_value(stored4), out);
}

void time_text(std::string_view stored4, std::string& out) {
    if (is_blank(stored4)) return;
    clock_time(signed_value(stored4), out);
}

void timestamp_text(std::string_view stored8, TimestampPart part, std::string& out) {
    if (is_blank(stored8)) return;
    const double v = double_value(stored8);
    // Values below one day would fall on day 0, and the upper bound is the end of 9999/12/31. Once
    // this check passes, neither civil_date nor clock_time below can throw, and the cast truncates
    // any fractional millisecond.
    if (!std::isfinite(v) || v < static_cast<double>(kMsPerDay) ||
        v >= static_cast<double>((kLastDay + 1) * kMsPerDay)) {
        throw EConvertError("timestamp value is not a time from year 1 to 9999");
    }
    const auto ms = static_cast<std::int64_t>(v);
    if (part != TimestampPart::Time) civil_date(ms / kMsPerDay, out);
    if (part == TimestampPart::Both) out += ' ';
    if (part != TimestampPart::Date) clock_time(ms % kMsPerDay, out);
}

void number_text(std::string_view stored8, std::string& out) {
    if (is_blank(stored8)) return;
    double v = double_value(stored8);
    if (!std::isfinite(v)) throw EConvertError("number value is not finite");
    // The comparison is also true for -0.0, so the assignment stores +0.0.
    if (v == 0) v = 0;  // no "-0"
    char buf[400];
    // Fixed format with no precision gives the fewest digits that read back to the same double.
    // The largest finite double has 309 integer digits, which fits the buffer.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    out.append(buf, r.ptr);
}

void integer_text(std::string_view stored, std::string& out) {
    if (is_blank(stored)) return;
    out += std::to_string(signed_value(stored));
}

void logical_text(std::string_view stored1, std::string& out) {
    if (is_blank(stored1)) return;
    switch (byte_at(stored1, 0)) {
    case 0x80: out += "False"; return;
    case 0x81: out += "True"; return;
    default: throw EConvertError("logical value " + std::to_string(byte_at(stored1, 0)) + " is neither true nor false");
    }
}

void bcd_text(std::string_view stored17, int decimals, std::string& out) {
    if (is_blank(stored17)) return;
    if (decimals < 0 || decimals > 32) throw EConvertError("BCD field has " + std::to_string(decimals) + " decimals");
    // A clear top bit marks a negative value, whose digit bytes are all stored inverted.
    const bool negative = (byte_at(stored17, 0) & 0x80) == 0;
    std::string digits;
    digits.reserve(32);
    for (std::size_t i = 1; i < 17; ++i) {
        std::uint8_t b = byte_at(stored17, i);
        if (negative) b = static_cast<std::uint8_t>(~b);
        // Each byte holds two digits, high nibble first, so the 16 bytes give 32 digits.
        for (int nibble : {b >> 4, b & 0x0f}) {
            if (nibble > 9) throw EConvertError("BCD value has a digit that is not 0 to 9");
            digits += static_cast<char>('0' + nibble);
        }
    }
    // Because decimals is at most 32, whole cannot underflow. For example, with 2 decimals a digit
    // string ending in 12350 strips to whole "123" and frac "5", giving "123.5".
    std::string_view whole(digits.data(), digits.size() - static_cast<std::size_t>(decimals));
    std::string_view frac(digits.data() + whole.size(), static_cast<std::size_t>(decimals));
    while (whole.size() > 1 && whole.front() == '0') whole.remove_prefix(1);
    // whole is empty when all 32 digits are decimals.
    if (whole.empty()) whole = "0";
    while (!frac.empty() && frac.back() == '0') frac.remove_suffix(1);
    const bool zero = whole == "0" && frac.empty();
    // A value whose digits are all zero prints as "0" with no sign.
    if (negative && !zero) out += '-';
    out += whole;
    if (!frac.empty()) {
        out += '.';
        out += frac;
    }
}

}  // namespace qso::paradox
