// What a restore keeps of a backed-up contact. The restore applies these
// rules; qsokeep uses them to warn about contacts a restore would leave out.
#pragma once

#include <cstddef>

namespace qso {

// Control bytes that a value read from a backup never keeps: 0 to 31 and
// 127, except CR and LF, which belong to multi-line values.
constexpr bool is_dropped_on_restore(unsigned char c) { return (c < 32 && c != '\r' && c != '\n') || c == 127; }

// A restored time_on value becomes HH:MM:SS from 6 characters and HH:MM:00
// from 4; a contact with any other length is left out, as is one without a
// callsign.
constexpr bool is_restorable_time_length(std::size_t length) { return length == 4 || length == 6; }

}  // namespace qso
