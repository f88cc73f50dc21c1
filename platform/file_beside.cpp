#include "platform/file_beside.h"

#include <vector>

#include "platform/directories.h"
#include "platform/file_status.h"
#include "platform/paths.h"

namespace qso::platform {

namespace {

// Where the file name starts: after the last separator.
std::size_t name_start(std::string_view path) {
    std::size_t start = path.size();
    while (start > 0 && !is_separator(path[start - 1])) --start;
#ifdef _WIN32
    if (start == 0 && path.size() >= 2 && path[1] == ':') start = 2;  // "C:name"
#endif
    return start;
}

// The file name without its extension: "Contacts.DB" gives "Contacts",
// ".DB", "." and ".." stay whole.
std::string_view stem_of(std::string_view name) {
    if (name == "." || name == "..") return name;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::string with_extension(std::string_view path, std::string_view extension) {
    const std::size_t start = name_start(path);
    std::string out(path.substr(0, start));
    out += stem_of(path.substr(start));
    out += extension;
    return out;
}

std::optional<std::string> find_file_beside(const std::string& path, std::string_view extension) {
    const std::string exact = with_extension(path, extension);
    if (kind_of(exact) == EntryKind::regular) return exact;
    const std::string wanted = exact.substr(name_start(exact));
    const std::string dir = directory_of(path);
    for (const std::string& name : names_in_directory(dir)) {
        if (!equal_ignoring_ascii_case(name, wanted)) continue;
        const std::string found = dir + name;
        if (kind_of(found) == EntryKind::regular) return found;
    }
    return std::nullopt;
}

}  // namespace qso::platform
