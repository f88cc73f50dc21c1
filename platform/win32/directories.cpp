#include "platform/directories.h"

#include <windows.h>

#include <memory>
#include <type_traits>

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

std::vector<std::string> names_in_directory(const std::string& dir) {
    struct Closer {
        void operator()(HANDLE h) const noexcept { ::FindClose(h); }
    };
    std::vector<std::string> names;
    // The wide calls: a folder named in letters outside the ANSI code page
    // would not be found by the narrow ones.
    std::wstring pattern = win32::widen(dir);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/' && pattern.back() != L':') {
        pattern += L'\\';
    }
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    HANDLE first = ::FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &found, FindExSearchNameMatch, nullptr, 0);
    if (first == INVALID_HANDLE_VALUE) return names;
    const std::unique_ptr<std::remove_pointer_t<HANDLE>, Closer> search(first);
    do {
        const std::wstring_view name(found.cFileName);
        if (name == L"." || name == L"..") continue;
        names.push_back(win32::narrow(name));
    } while (::FindNextFileW(search.get(), &found));
    return names;
}

}  // namespace qso::platform
