// The benchmark log must be what the figures claim: the same rows for the
// same seed, in the documented forms and proportions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "bench/log_generator.h"

namespace qso::bench {
namespace {

constexpr std::uint64_t kRows = 20000;
constexpr std::uint64_t kSeed = 4242;

// Column positions within a LogRow: Date to Band are 0 to 5, and the others are set explicitly.
// The remarks column is indexed as 16 directly below.
enum { kDate, kTime, kCallsign, kFrequency, kMode, kBand, kGrid = 12, kAddress = 17, kOperator = 19 };

// Drops every byte up to 32 (space and control characters) from both ends, so " K1AB\r\n" gives
// "K1AB". A value made only of such bytes gives an empty string, because b meets e.
std::string trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return s.substr(b, e - b);
}

std::string lower(std::string s) {
    // The cast to unsigned char keeps bytes of 128 and above from reaching tolower as negative
    // values.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// An empty view counts as all digits, because all_of is true on an empty range.
bool all_digits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

const std::vector<LogRow>& sample_log() {
    // Built once and shared by every test that reads the sample log.
    static const std::vector<LogRow> rows = generate_rows(kRows, kSeed);
    return rows;
}

TEST(LogGenerator, SameSeedGivesSameRowsWhateverTheVisitingOrder) {
    LogGenerator gen(kRows, kSeed);
    LogRow row;
    // Visits rows from last to first (i runs kRows-1 down to 0), so row(i) must not depend on
    // which rows were asked for before it.
    for (std::uint64_t i = kRows; i-- > 0;) {
        gen.row(i, row);
        ASSERT_EQ(row, sample_log()[i]) << "row " << i;
    }
}

TEST(LogGenerator, OtherSeedGivesOtherRows) {
    const auto other = generate_rows(1000, kSeed + 1);
    std::size_t same = 0;
    // Every one of the first 1000 rows must differ under the neighbouring seed.
    for (std::size_t i = 0; i < other.size(); ++i) same += other[i] == sample_log()[i] ? 1 : 0;
    EXPECT_EQ(same, 0u);
}

// The memo-heavy log: the same rows, but a quarter of them with an address
// grown to anything up to 3 KB, whose line breaks stay CR LF.
TEST(LogGenerator, LongAddressesChangeOnlyTheAddressesAndReachThreeKilobytes) {
    const LogGenerator gen(kRows, kSeed, Addresses::Long);
    LogRow row;
    std::size_t with_address = 0, over_2k = 0, longest = 0;
    for (std::uint64_t i = 0; i < kRows; ++i) {
        gen.row(i, row);
        const LogRow& usual = sample_log()[i];
        for (int c = 0; c < kLogColumns; ++c) {
            // Only the address column may differ from the usual log.
            if (c != kAddress) ASSERT_EQ(row[c], usual[c]) << "row " << i << " column " << c;
        }
        const std::string address = trimmed(row[kAddress]);
        ASSERT_EQ(address.empty(), trimmed(usual[kAddress]).empty()) << "row " << i;
        // rfind with position 0 checks that the long address starts with the usual trimmed
        // address. An empty usual address stays empty, as the check above requires.
        ASSERT_EQ(address.rfind(trimmed(usual[kAddress]), 0), 0u) << "row " << i << ": grown from the usual address";
        ASSERT_LE(address.size(), kLongAddressBytes) << "row " << i;
        // Each LF must follow a CR. The at > 0 test keeps at - 1 inside the string.
        for (std::size_t at = address.find('\n'); at != std::string::npos; at = address.find('\n', at + 1)) {
            ASSERT_TRUE(at > 0 && address[at - 1] == '\r') << "row " << i << ": a bare LF";
        }
        with_address += address.empty() ? 0 : 1;
        over_2k += address.size() > 2048 ? 1 : 0;
        longest = std::max(longest, address.size());
    }
    // With 20000 rows, between 4600 and 5400 rows must carry an address.
    EXPECT_NEAR(static_cast<double>(with_address) / kRows, 0.25, 0.02);
    // Enough of them longer than a shared memo block holds, up to the limit.
    EXPECT_GT(over_2k, with_address / 5);
    // The longest address must come within 50 bytes of kLongAddressBytes.
    EXPECT_GT(longest, kLongAddressBytes - 50);
}

TEST(LogGenerator, CivilDatesRoundTrip) {
    EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
    // 2000-03-01 lies 11017 days after 1970-01-01. The next check makes 2024-02-29 a real day,
    // directly before March 1.
    EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
    EXPECT_EQ(days_from_civil(2024, 2, 29) + 1, days_from_civil(2024, 3, 1));
    // Every day from December 1994 to January 2027 must round-trip through both conversions.
    for (std::int64_t d = days_from_civil(1994, 12, 1); d < days_from_civil(2027, 2, 1); ++d) {
        int y;
        unsigned m, day;
        civil_from_days(d, y, m, day);
        ASSERT_EQ(days_from_civil(y, m, day), d);
    }
}

TEST(LogGenerator, DatesAndTimesAreWellFormedInRangeAndChronological) {
    std::string previous;
    for (const LogRow& r : sample_log()) {
        const std::string& date = r[kDate];
        const std::string& time = r[kTime];
        ASSERT_EQ(date.size(), 10u) << date;
        ASSERT_TRUE(date[4] == '/' && date[7] == '/') << date;
        ASSERT_TRUE(all_digits(date.substr(0, 4)) && all_digits(date.substr(5, 2)) &&
                    all_digits(date.substr(8, 2)))
            << date;
        const int y = std::atoi(date.substr(0, 4).c_str());
        const unsigned m = static_cast<unsigned>(std::atoi(date.substr(5, 2).c_str()));
        const unsigned d = static_cast<unsigned>(std::atoi(date.substr(8, 2).c_str()));
        int y2;
        unsigned m2, d2;
        // Relies on the round trip changing a date that is not a real day, so getting the same
        // year, month and day back proves the date exists.
        civil_from_days(days_from_civil(y, m, d), y2, m2, d2);
        ASSERT_TRUE(y2 == y && m2 == m && d2 == d) << "no such day: " << date;
        // Plain string comparison orders these dates, since YYYY/MM/DD is fixed width and zero
        // padded.
        ASSERT_GE(date, std::string(kFirstDate));
        ASSERT_LE(date, std::string(kLastDate));

        ASSERT_EQ(time.size(), 8u) << time;
        ASSERT_TRUE(time[2] == ':' && time[5] == ':') << time;
        ASSERT_LT(std::atoi(time.substr(0, 2).c_str()), 24) << time;
        ASSERT_LT(std::atoi(time.substr(3, 2).c_str()), 60) << time;
        ASSERT_LT(std::atoi(time.substr(6, 2).c_str()), 60) << time;

        // Date then time, both fixed width, compare as text in time order. previous starts empty,
        // which sorts before any row.
        const std::string when = date + time;
        ASSERT_LE(previous, when) << "rows out of time order";
        previous = when;
    }
    // The whole period is covered, not just its start.
    EXPECT_EQ(sample_log().front()[kDate].substr(0, 4), "1995");
    EXPECT_EQ(sample_log().back()[kDate].substr(0, 4), "2026");
}

TEST(LogGenerator, SomeRowsShareTheirSecondSoCallsignDecidesTheOrder) {
    std::size_t ties = 0;
    for (std::size_t i = 1; i < sample_log().size(); ++i) {
        // A tie means the same date and time as the row before it. Out of 20000 rows, more than
        // 100 and fewer than 1000 must tie.
        if (sample_log()[i][kDate] == sample_log()[i - 1][kDate] && sample_log()[i][kTime] == sample_log()[i - 1][kTime]) ++ties;
    }
    EXPECT_GT(ties, kRows / 200);
    EXPECT_LT(ties, kRows / 20);
}

TEST(LogGenerator, CallsignsArePlausible) {
    std::set<std::string> distinct;
    std::size_t portable = 0, maritime = 0;
    for (const LogRow& r : sample_log()) {
        const std::string call = trimmed(r[kCallsign]);
        // A callsign needs at least three characters, only letters, digits and '/', and at least
        // one digit.
        ASSERT_GE(call.size(), 3u) << call;
        ASSERT_TRUE(std::all_of(call.begin(), call.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '/';
        })) << call;
        ASSERT_TRUE(std::any_of(call.begin(), call.end(), [](char c) { return c >= '0' && c <= '9'; }))
            << call;
        distinct.insert(call);
        portable += call.ends_with("/P") ? 1 : 0;
        maritime += call.ends_with("/MM") ? 1 : 0;
    }
    EXPECT_GT(portable, 0u);
    EXPECT_GT(maritime, 0u);
    // Stations come back, but a log is not a handful of them.
    EXPECT_GT(distinct.size(), kRows / 20);
    EXPECT_LT(distinct.size(), kRows);
}

TEST(LogGenerator, FrequencyLiesInTheRowsBand) {
    // Band edges in MHz. The band is looked up lowercased, so "20M" finds "20m" and counts toward
    // the upper-case bands.
    const std::map<std::string, std::pair<double, double>> edges{
        {"160m", {1.8, 2.0}},     {"80m", {3.5, 4.0}},   {"60m", {5.3, 5.4}},
        {"40m", {7.0, 7.3}},      {"30m", {10.1, 10.15}}, {"20m", {14.0, 14.35}},
        {"17m", {18.068, 18.168}}, {"15m", {21.0, 21.45}}, {"12m", {24.89, 24.99}},
        {"10m", {28.0, 29.7}},    {"6m", {50.0, 54.0}},  {"2m", {144.0, 148.0}},
        {"70cm", {420.0, 450.0}}};
    std::size_t upper_case_bands = 0, with_frequency = 0;
    for (const LogRow& r : sample_log()) {
        const std::string band = lower(r[kBand]);
        upper_case_bands += band != r[kBand] ? 1 : 0;
        const auto it = edges.find(band);
        ASSERT_NE(it, edges.end()) << r[kBand];
        const std::string f = trimmed(r[kFrequency]);
        // A row with no frequency still needs a known band.
        if (f.empty()) continue;
        ++with_frequency;
        // find returns the first dot, so a second dot leaves a non-digit after it and fails the
        // check.
        const auto dot = f.find('.');
        ASSERT_NE(dot, std::string::npos) << f;
        ASSERT_TRUE(all_digits(f.substr(0, dot)) && all_digits(f.substr(dot + 1))) << f;
        const double mhz = std::strtod(f.c_str(), nullptr);
        ASSERT_GE(mhz, it->second.first) << f << " in " << band;
        ASSERT_LE(mhz, it->second.second) << f << " in " << band;
    }
    EXPECT_GT(upper_case_bands, 0u);
    // More than 18000 of 20000 rows must give a frequency.
    EXPECT_GT(with_frequency, kRows * 9 / 10);
}

TEST(LogGenerator, ModesCoverTheModeTableAndItsSpellings) {
    std::set<std::string> modes;
    for (const LogRow& r : sample_log()) modes.insert(trimmed(r[kMode]));
    for (const char* m : {"PACKET", "AMTOR", "PACTOR1", "PACTOR2", "CLOVER", "packet", "Packet",
                          "pactor2", "SSB", "CW", "FT8", "RTTY", "PSK31"}) {
        EXPECT_TRUE(modes.count(m)) << m;
    }
}

TEST(LogGenerator, ValuesHoldTheBytesABackupMustCopeWith) {
    std::size_t multi_line = 0, high_bytes = 0, angle_open = 0, angle_close = 0, colon = 0,
                padded = 0, empty_operator = 0;
    for (const LogRow& r : sample_log()) {
        for (int c = 0; c < kLogColumns; ++c) {
            const std::string& v = r[static_cast<std::size_t>(c)];
            if (c != kAddress) {
                ASSERT_EQ(v.find_first_of("\r\n"), std::string::npos) << "line break in column " << c;
            }
            // An end-of-record tag inside a value would split a record on restore.
            ASSERT_EQ(lower(v).find("<eor"), std::string::npos) << v;
            // A value counts as padded when it has bytes of 32 or below at either end.
            padded += (!v.empty() && trimmed(v) != v) ? 1 : 0;
            high_bytes += std::any_of(v.begin(), v.end(),
                                      [](char ch) { return static_cast<unsigned char>(ch) >= 128; });
        }
        // Column 16 holds the remarks, where '<', '>' and ':' must each appear in over 200 rows.
        const std::string& remarks = r[16];
        angle_open += remarks.find('<') != std::string::npos;
        angle_close += remarks.find('>') != std::string::npos;
        colon += remarks.find(':') != std::string::npos;
        const std::string& address = r[kAddress];
        if (address.find("\r\n") != std::string::npos) ++multi_line;
        for (std::size_t p = address.find('\n'); p != std::string::npos; p = address.find('\n', p + 1)) {
            ASSERT_TRUE(p > 0 && address[p - 1] == '\r') << "bare LF in an address";
        }
        empty_operator += trimmed(r[kOperator]).empty();
    }
    // Between 600 and 1400 of 20000 addresses span more than one line.
    EXPECT_GT(multi_line, kRows * 3 / 100);
    EXPECT_LT(multi_line, kRows * 7 / 100);
    EXPECT_GT(high_bytes, kRows / 20);
    EXPECT_GT(angle_open, kRows / 100);
    EXPECT_GT(angle_close, kRows / 100);
    EXPECT_GT(colon, kRows / 100);
    EXPECT_GT(padded, kRows / 100);
    // More than 1000 rows must have a blank operator.
    EXPECT_GT(empty_operator, kRows / 20);
}

// A Maidenhead locator as ADIF's GRIDSQUARE takes it: a field of two letters
// A to R, a square of two digits, optionally a subsquare of two letters A to X
// (in either case). Anything else would be counted as an invalid grid by the
// export and make the benchmark log unlike a real one.
bool is_locator(std::string_view g) {
    const auto in = [](char c, char lo, char hi) { return c >= lo && c <= hi; };
    const auto sub = [&](char c) { return in(c, 'A', 'X') || in(c, 'a', 'x'); };
    // For example "FN31" and "FN31pr" pass, while "SN31" fails because S lies past R and "FN3"
    // fails on length.
    if (g.size() != 4 && g.size() != 6) return false;
    if (!in(g[0], 'A', 'R') || !in(g[1], 'A', 'R') || !in(g[2], '0', '9') || !in(g[3], '0', '9')) return false;
    return g.size() == 4 || (sub(g[4]) && sub(g[5]));
}

TEST(LogGenerator, GridsAreMaidenheadLocators) {
    std::size_t grids = 0, subsquares = 0;
    for (const LogRow& r : sample_log()) {
        const std::string& g = r[kGrid];
        if (g.empty()) continue;
        ++grids;
        // The 6-character grids are the ones with a subsquare. The bounds below require some grids
        // with a subsquare and some without.
        subsquares += g.size() == 6;
        ASSERT_TRUE(is_locator(g)) << "'" << g << "'";
    }
    // Most rows have one, and subsquares both with and without.
    EXPECT_GT(grids, kRows / 2);
    EXPECT_GT(subsquares, grids / 10);
    EXPECT_LT(subsquares, grids);
}

TEST(EntryOrder, ChronologicalIsIdentityAndShuffledIsASeededPermutation) {
    const auto chrono = entry_order(5000, EntryOrder::Chronological, kSeed);
    // The chronological order is exactly 0, 1, 2 … 4999.
    for (std::uint32_t i = 0; i < chrono.size(); ++i) ASSERT_EQ(chrono[i], i);

    const auto a = entry_order(5000, EntryOrder::Shuffled, kSeed);
    // Equal for one seed and different for the next seed. Sorting gives back 0 to 4999, which
    // proves every index appears exactly once.
    EXPECT_EQ(a, entry_order(5000, EntryOrder::Shuffled, kSeed));
    EXPECT_NE(a, entry_order(5000, EntryOrder::Shuffled, kSeed + 1));
    auto sorted = a;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, chrono);
    std::size_t in_place = 0;
    for (std::uint32_t i = 0; i < a.size(); ++i) in_place += a[i] == i;
    // A uniform shuffle leaves about one index in place on average, so 50 or more fixed points out
    // of 5000 would point to a barely shuffled order.
    EXPECT_LT(in_place, 50u);
}

}  // namespace
}  // namespace qso::bench
