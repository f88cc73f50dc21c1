// Small questions to the file system.
#pragma once

#include <string>

namespace qso {

// True when `path` names an existing file that is not a directory.
bool file_exists(const std::string& path);

// True when the file open on `fd` is still the one named `path` (not
// removed or replaced meanwhile).
bool still_named(int fd, const std::string& path);

// The text of errno value `err`.
std::string errno_text(int err);

}  // namespace qso
