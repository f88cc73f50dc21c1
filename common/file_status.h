// Small questions to the file system.
#pragma once

#include <string>

namespace qso {

// True when `path` names an existing file that is not a directory.
bool file_exists(const std::string& path);

// The text of errno value `err`.
std::string errno_text(int err);

}  // namespace qso
