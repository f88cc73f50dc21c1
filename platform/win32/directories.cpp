#include "platform/directories.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace qso::platform {

std::string current_directory() {
    const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
    if (size == 0) return {};
    std::wstring buf(size, L'\0');
    const DWORD n = ::GetCurrentDirectoryW(size, buf.data());
    if (n == 0 || n >= size) return {};
    buf.resize(n);
    return win32::narrow(buf);
}

bool change_directory(const std::string& path) noexcept {
    try {
        return ::SetCurrentDirectoryW(win32::widen(path).c_str()) != 0;
    } catch (...) {
        return false;
    }
}

}  // namespace qso::platform
