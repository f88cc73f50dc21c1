// Small questions to the file system, and the removal of one file.
#pragma once

#include <string>

namespace qso::platform {

// True when `path` names an existing file that is not a directory.
bool file_exists(const std::string& path) noexcept;

// True when `path` exists and may not be written: on POSIX it has no write
// permission bit at all (so root is held to it too); on Windows its
// read-only attribute is set. A symbolic link is followed.
bool is_read_only(const std::string& path) noexcept;

// Like is_read_only, but a symbolic link is asked about itself (a link is
// never read-only).
bool entry_is_read_only(const std::string& path) noexcept;

// Removes the file or symbolic link `path` (never a directory, never what a
// link points to). False when it could not.
bool remove_file(const std::string& path) noexcept;

// The system's text for an error number of the C library.
std::string errno_text(int err);

}  // namespace qso::platform
