#include "platform/paths.h"

namespace qso::platform {

bool is_absolute_path(std::string_view path) {
    if (path.empty()) return false;
    if (is_separator(path.front())) return true;
#ifdef _WIN32
    // A drive letter and a separator; "C:x" is relative to C:'s own current
    // directory, so it is not absolute.
    return path.size() >= 3 && path[1] == ':' && is_separator(path[2]);
#else
    return false;
#endif
}

std::string directory_of(std::string_view path) {
    std::size_t end = path.size();
    while (end > 0 && !is_separator(path[end - 1])) --end;
#ifdef _WIN32
    // "C:name" lies in drive C's current directory.
    if (end == 0 && path.size() >= 2 && path[1] == ':') return std::string(path.substr(0, 2));
#endif
    if (end == 0) return std::string(".") + kPathSeparator;
    return std::string(path.substr(0, end));
}

}  // namespace qso::platform
