// Deterministic, realistic contact logs for the benchmarks.
//
// Every row is a pure function of (row count, seed, row index), so the
// generator program, the insert baseline and the micro-benchmarks all see the
// very same rows without passing files around, and a shuffled log is only a
// different visiting order of the same rows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qso::bench {

inline constexpr int kLogColumns = 22;

// One contact in the column order of the Contacts table.
using LogRow = std::array<std::string, kLogColumns>;

// splitmix64: tiny, fast, and its output is the same on every platform and
// standard library, unlike std:: distributions.
__extension__ typedef unsigned __int128 Wide;

class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [0, bound); bound > 0. Multiply-shift keeps it branch-free.
    std::uint64_t below(std::uint64_t bound) {
        return static_cast<std::uint64_t>((static_cast<Wide>(next()) * bound) >> 64);
    }
    // True with probability per_mille / 1000.
    bool chance(unsigned per_mille) { return below(1000) < per_mille; }

private:
    std::uint64_t state_;
};

// The first and last day a generated contact may fall on.
inline constexpr std::string_view kFirstDate = "1995/01/01";
inline constexpr std::string_view kLastDate = "2026/12/14";

// How long the addresses are: the usual one to three lines, or, for a log
// whose memo file is larger than the reader's caches, each address grown by
// further lines to a length up to kLongAddressBytes (the same rows and the
// same values otherwise).
enum class Addresses { Usual, Long };
inline constexpr std::size_t kLongAddressBytes = 3000;

class LogGenerator {
public:
    LogGenerator(std::uint64_t rows, std::uint64_t seed, Addresses addresses = Addresses::Usual);

    std::uint64_t size() const { return rows_; }

    // Fills `out` with the row at chronological position `index` (< size()).
    // Rows are non-decreasing in (Date, Time) as the index grows. `out` may be
    // reused between calls to avoid reallocations.
    void row(std::uint64_t index, LogRow& out) const;

    // The operator's own callsigns the log uses (before blanks are added).
    static constexpr std::array<std::string_view, 2> kOwnCalls{"DL1QSO", "DL1QSO/P"};

private:
    struct Station {
        std::string call;
        std::string name;
        std::string city;
        std::string county;
        std::string state;
        std::string grid;
        std::string dxcc;
        std::string address;  // empty, one line, or lines joined by CR LF
    };

    std::int64_t timestamp(std::uint64_t index) const;
    std::int64_t slot_timestamp(std::uint64_t index) const;
    const Station& pick_station(SplitMix64& rng) const;

    std::uint64_t rows_;
    std::uint64_t seed_;
    Addresses addresses_;
    std::vector<Station> stations_;
};

enum class EntryOrder { Chronological, Shuffled };

// The chronological indexes in the order the rows enter the table: 0..n-1 for
// a growing log, a seeded Fisher-Yates permutation for a shuffled one.
std::vector<std::uint32_t> entry_order(std::uint64_t rows, EntryOrder order, std::uint64_t seed);

// All rows in chronological order; for the micro-benchmarks, which keep a
// modest log in memory.
std::vector<LogRow> generate_rows(std::uint64_t rows, std::uint64_t seed);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(int year, unsigned month, unsigned day);
void civil_from_days(std::int64_t days, int& year, unsigned& month, unsigned& day);

}  // namespace qso::bench
