// Small questions to the file system.
#pragma once

#include <string>

namespace qso {

// True when `path` names an existing file that is not a directory.
bool file_exists(const std::string& path);

// True when something stands at `path` (links followed) that is no regular
// file: a directory, a named pipe, a device or a socket.
bool exists_but_not_regular(const std::string& path);

// True when `path` exists and has no write permission bit at all (on
// Windows: its read-only attribute is set). The tools treat such a file as
// read-only even when run as root, who could write it.
bool is_read_only(const std::string& path);

// The text of errno value `err`.
std::string errno_text(int err);

}  // namespace qso
