// What a restore keeps of a backed-up contact. The restore applies these
// rules; qsokeep uses them, on each record as it writes it, to count and warn
// about the contacts a restore would leave out.
#pragma once

#include <cstddef>
#include <string_view>

namespace qso::adif {

// Control bytes that a value read from a backup never keeps: 0 to 31 and
// 127, except CR and LF, which belong to multi-line values.
constexpr bool is_dropped_on_restore(unsigned char c) { return (c < 32 && c != '\r' && c != '\n') || c == 127; }

// A restored time_on value becomes HH:MM:SS from 6 characters and HH:MM:00
// from 4; a contact with any other length is left out, as is one without a
// callsign.
constexpr bool is_restorable_time_length(std::size_t length) { return length == 4 || length == 6; }

// A time as the log holds it (an export's APP_QSOTOOLS_TIME, which the
// restore stores unconverted) keeps its contact when a backup of it would:
// the text, trimmed, every ":" removed and trimmed again, is 4 or 6
// characters long. Characters, not bytes: the export's text is UTF-8, while
// the log's single-byte text gives one byte per character.
constexpr bool is_restorable_log_time(std::string_view time) {
    std::size_t first = time.size(), last = 0;
    for (std::size_t i = 0; i < time.size(); ++i) {
        const auto c = static_cast<unsigned char>(time[i]);
        if (c <= 32 || c == ':') continue;
        if (first == time.size()) first = i;
        last = i;
    }
    if (first == time.size()) return false;
    std::size_t characters = 0;
    for (std::size_t i = first; i <= last; ++i) {
        const auto c = static_cast<unsigned char>(time[i]);
        if (c != ':' && (c & 0xC0) != 0x80) ++characters;
    }
    return is_restorable_time_length(characters);
}

// The two tests a restore puts to a record before it stores it.
struct RestoreVerdict {
    bool has_callsign = false;     // its call value is not empty (blanks count)
    bool has_usable_time = false;  // its time_on value gives a time
    constexpr bool keeps() const noexcept { return has_callsign && has_usable_time; }
};

// Whether a restore keeps a record, from its callsign and time as the
// restore holds them once their line breaks are restored (restored_row.h;
// restored_from_backup() for a value about to be written). The one rule of
// both the restore's dropping and the backup's count of what a restore
// would drop. `time_is_log_text`: the time came from an export's application
// field and holds the log's own text.
constexpr RestoreVerdict restore_verdict(std::string_view callsign, std::string_view time_on,
                                         bool time_is_log_text = false) {
    return {!callsign.empty(),
            time_is_log_text ? is_restorable_log_time(time_on) : is_restorable_time_length(time_on.size())};
}

}  // namespace qso::adif
