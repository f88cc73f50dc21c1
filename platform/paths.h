// How paths are spelled on this system.
#pragma once

#include <string>
#include <string_view>

namespace qso::platform {

// What joins a directory and a name: one backslash on Windows, one slash
// elsewhere.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Whether `c` separates the parts of a path here ('/' also on Windows).
constexpr bool is_separator(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

// Whether `path` names its place without the current directory: "/x" on
// POSIX; "C:\x", "\\server\share" (and "\x", rooted on the current drive) on
// Windows.
bool is_absolute_path(std::string_view path);

// The directory part of `path` with its last separator ("." and its
// separator when there is none), ready to have a name appended.
std::string directory_of(std::string_view path);

}  // namespace qso::platform
