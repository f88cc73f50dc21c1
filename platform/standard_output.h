// The process's standard output, written as bytes: no line-end translation
// on any system.
#pragma once

#include <string>
#include <string_view>

namespace qso::platform {

// Writes all of `bytes` to standard output; false when that failed, with the
// system's reason in `error`.
bool write_standard_output(std::string_view bytes, std::string& error);

}  // namespace qso::platform
