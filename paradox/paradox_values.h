// The typed values of a Paradox record as the log's text forms. Numbers are
// stored big-endian with the sign bit inverted, so a value of all zero bytes
// is blank; blank values give empty text. A value no table could hold (a
// date outside year 1 to 9999, a time past midnight, a bad digit) throws
// EConvertError.
#pragma once

#include <string>
#include <string_view>

namespace qso::paradox {

// Days counted from 1 = 0001/01/01 as YYYY/MM/DD.
void date_text(std::string_view stored4, std::string& out);
// Milliseconds since midnight as HH:MM:SS (the milliseconds are dropped).
void time_text(std::string_view stored4, std::string& out);

// Which part of a timestamp a column shows.
enum class TimestampPart { Date, Time, Both };
// Milliseconds since the start of day 1 (as for dates), as YYYY/MM/DD,
// HH:MM:SS or both with one blank between.
void timestamp_text(std::string_view stored8, TimestampPart part, std::string& out);

// Number and currency: a double as plain decimal, as few digits as give the
// same value back, never an exponent.
void number_text(std::string_view stored8, std::string& out);
// Short (2 bytes), Long and AutoInc (4 bytes) as decimal.
void integer_text(std::string_view stored, std::string& out);
// "True" or "False".
void logical_text(std::string_view stored1, std::string& out);
// BCD (17 bytes: a sign and digit-count byte, then 32 digits) with
// `decimals` digits after the point, as plain decimal without leading zeros.
void bcd_text(std::string_view stored17, int decimals, std::string& out);

}  // namespace qso::paradox
