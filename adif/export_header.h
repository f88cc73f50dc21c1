// What the header of an exported ADIF file says about it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qso::adif {

struct ExportHeader {
    std::string_view program_version;  // PROGRAMVERSION
    std::string created_timestamp;     // CREATED_TIMESTAMP, YYYYMMDD HHMMSS (UTC)
};

// The UTC time `seconds` after 1970-01-01 00:00:00 as YYYYMMDD HHMMSS;
// `seconds` must be at least 0.
std::string utc_timestamp(std::int64_t seconds);

}  // namespace qso::adif
