// UTF-8 inside the toolkit, UTF-16 at the Windows API: the conversions.
#pragma once

#include <string>
#include <string_view>

namespace qso::platform::win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's text for a GetLastError() code, without its line end.
std::string error_text(unsigned long code);

}  // namespace qso::platform::win32
