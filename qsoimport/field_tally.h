// The fields of the files that have no column in the log: for each name
// (upper case), how many records held it and the first value met.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qso::importer {

// An example is kept to this many bytes: the report shows a short one.
inline constexpr std::size_t kExampleBytes = 64;

struct FieldCount {
    std::uint64_t records = 0;
    std::string example;
    std::uint64_t last_record = 0;  // the run's record that counted last
};

class FieldTally {
public:
    // A field of record `record` (numbered through the whole run from 1); a
    // name met twice in one record counts once.
    void count(std::string_view name, std::string_view value, std::uint64_t record);

    // The names in order, each with its count and example.
    std::map<std::string, FieldCount> sorted() const;

private:
    std::unordered_map<std::string, FieldCount> fields_;
    std::string key_;  // reused: counting a known name allocates nothing
};

}  // namespace qso::importer
