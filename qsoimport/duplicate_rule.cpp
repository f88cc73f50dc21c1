/*
 * Supports the duplicate rule with two time helpers and a mode helper. The time helpers convert
 * between "HH:MM:SS" and seconds since midnight, and the mode helper maps a mode or submode to its
 * upper-cased family. ModeFamilies caches that mapping for each raw mode text met.
 */
#include "qsoimport/duplicate_rule.h"

#include "adif/enumerations.h"
#include "common/text.h"

namespace qso::importer {

namespace {

// The caller guarantees that at and at+1 are in range. value is written even when the result is
// out of range.
bool two_digits(std::string_view s, std::size_t at, int limit, int& value) {
    const char a = s[at], b = s[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    value = (a - '0') * 10 + (b - '0');
    return value < limit;
}

void upper_into(std::string_view text, std::string& out) {
    out.assign(text);
    for (char& c : out) c = to_upper_ascii(c);
}

}  // namespace

std::optional<int> seconds_of_day(std::string_view t) {
    if (t.size() != 8 || t[2] != ':' || t[5] != ':') return std::nullopt;
    int h = 0, m = 0, s = 0;
    // "23:59:59" gives 86399, while "24:00:00" fails because the hour limit is 24.
    if (!two_digits(t, 0, 24, h) || !two_digits(t, 3, 60, m) || !two_digits(t, 6, 60, s)) return std::nullopt;
    return h * 3600 + m * 60 + s;
}

std::string time_of_day(int seconds) {
    std::string out = "00:00:00";
    // For 3725, the parts are 1, 62 % 60 = 2 and 5, giving "01:02:05".
    const int parts[3] = {seconds / 3600, seconds / 60 % 60, seconds % 60};
    for (int i = 0; i < 3; ++i) {
        out[static_cast<std::size_t>(i * 3)] = static_cast<char>('0' + parts[i] / 10);
        out[static_cast<std::size_t>(i * 3 + 1)] = static_cast<char>('0' + parts[i] % 10);
    }
    return out;
}

std::string mode_family(std::string_view mode) {
    std::string out;
    const std::string_view trimmed = trim(mode);
    if (const auto standard = adif::standard_mode(trimmed)) {
        upper_into(standard->mode, out);
    } else {
        upper_into(trimmed, out);
    }
    return out;
}

const std::string& ModeFamilies::of(std::string_view mode) {
    key_.assign(mode);
    // The cache is keyed on the untrimmed text, so " USB" and "USB" are separate entries. The
    // returned reference stays valid across later inserts because unordered_map never moves its
    // elements.
    auto found = known_.find(key_);
    if (found == known_.end()) found = known_.emplace(key_, mode_family(mode)).first;
    return found->second;
}

}  // namespace qso::importer
