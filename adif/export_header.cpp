/*
 * Formats a count of seconds since the epoch as the UTC "YYYYMMDD HHMMSS" of the export header,
 * using integer date arithmetic and `snprintf`.
 */
#include "adif/export_header.h"

#include <cstdio>

namespace qso::adif {

std::string utc_timestamp(std::int64_t seconds) {
    // Division truncates toward zero, so negative seconds give wrong fields. 86399 gives day 0 and
    // rest 86399, so "19700101 235959".
    std::int64_t days = seconds / 86400;
    const std::int64_t rest = seconds % 86400;
    // Civil date from days since the epoch (Howard Hinnant's algorithm).
    days += 719468;
    const std::int64_t era = days / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    // More than the 15 characters a four-digit year needs.
    char text[96];
    std::snprintf(text, sizeof text, "%04lld%02lld%02lld %02lld%02lld%02lld", static_cast<long long>(y),
                  static_cast<long long>(m), static_cast<long long>(d), static_cast<long long>(rest / 3600),
                  static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
    return text;
}

}  // namespace qso::adif
