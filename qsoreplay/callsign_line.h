// The operator's callsign in a run without a display: the first line of
// standard input, read with a bound so that endless input costs nothing.
#pragma once

#include <cstddef>
#include <string>

namespace qso {

// A callsign keeps 15 characters (at most 60 bytes of UTF-8), so a few
// hundred bytes hold every one that matters, control bytes around it included.
inline constexpr std::size_t kCallsignLineLimit = 512;

// The first line from `fd`, without its line feed: the bytes up to the first
// line feed, the end of input or kCallsignLineLimit bytes, whichever comes
// first. Nothing past the limit is read. Throws EInOutError when reading
// fails.
std::string read_callsign_line(int fd);

}  // namespace qso
