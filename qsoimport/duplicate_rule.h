// When two contacts are the same contact: the callsign (letter case
// ignored), the band (letter case ignored), the mode (a submode counts as its
// mode) and the date match, and the times are at most the window apart.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qso::importer {

// Seconds since midnight of a time as the log holds it (HH:MM:SS), or nothing
// when it is not of that form.
std::optional<int> seconds_of_day(std::string_view log_time);

// Seconds since midnight as HH:MM:SS.
std::string time_of_day(int seconds);

// The mode a mode or submode belongs to, upper case: USB gives SSB, PKT
// gives PKT; a text the standard does not know, upper-cased.
std::string mode_family(std::string_view mode);

// mode_family() remembered for the texts met so far: a log holds few modes.
class ModeFamilies {
public:
    const std::string& of(std::string_view mode);

private:
    std::unordered_map<std::string, std::string> known_;
    std::string key_;
};

}  // namespace qso::importer
