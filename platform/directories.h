// The process's current directory.
#pragma once

#include <string>

namespace qso::platform {

// The current directory in UTF-8, or empty text when it cannot be read.
std::string current_directory();

// Makes `path` the current directory; false when it cannot.
bool change_directory(const std::string& path) noexcept;

}  // namespace qso::platform
