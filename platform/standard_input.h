// The process's input streams, read as bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace qso::platform {

// Whether standard input is a terminal (a person may be typing at it).
bool standard_input_is_terminal() noexcept;

// Reads up to `capacity` bytes from the C runtime's descriptor `fd` (0:
// standard input), waiting for them as a blocking read would (also when the
// input was opened without blocking); 0 only at its end (on Windows also a
// closed pipe or no input at all). nullopt when reading failed; `error` then
// holds the system's reason.
std::optional<std::size_t> read_input(int fd, char* buf, std::size_t capacity, std::string& error);

}  // namespace qso::platform
