// The process's current directory, and what a directory holds.
#pragma once

#include <string>
#include <vector>

namespace qso::platform {

// The current directory in UTF-8, or empty text when it cannot be read.
std::string current_directory();

// Makes `path` the current directory; false when it cannot.
bool change_directory(const std::string& path) noexcept;

// The names in the directory `dir` (UTF-8, "." and ".." left out), in the
// order the system gives them; empty when it cannot be read.
std::vector<std::string> names_in_directory(const std::string& dir);

}  // namespace qso::platform
