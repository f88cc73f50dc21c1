#include "copyhop/copy_command.h"

#include "copyhop/replace_file.h"
#include "platform/paths.h"

#include <array>
#include <string>

namespace qso::filehelpers {

namespace {

// The first `N` blank-separated words of `text`; fewer when it has fewer
// (the count is returned). Quotes do not group.
template <std::size_t N>
std::size_t first_words(std::string_view text, std::array<std::string_view, N>& words) {
    std::size_t count = 0;
    std::size_t pos = 0;
    while (count < N) {
        pos = text.find_first_not_of(' ', pos);
        if (pos == std::string_view::npos) break;
        std::size_t end = text.find(' ', pos);
        if (end == std::string_view::npos) end = text.size();
        words[count++] = text.substr(pos, end - pos);
        pos = end;
    }
    return count;
}

// Always exactly one separator added (a backslash on Windows, '/' elsewhere), even
// after a directory ending with one.
std::string join(std::string_view dir, std::string_view name) {
    std::string path;
    path.reserve(dir.size() + 1 + name.size());
    path.append(dir).append(1, platform::kPathSeparator).append(name);
    return path;
}

}  // namespace

int run_copy(std::string_view tail) noexcept {
    if (tail.empty()) return kCopyEmptyTail;
    std::array<std::string_view, 3> words;
    if (first_words(tail, words) < words.size()) return kCopyTooFewWords;
    const auto [name, source_dir, target_dir] = words;
    try {
        const std::string source = join(source_dir, name);
        const std::string target = join(target_dir, name);
        if (source.size() > kMaxCopyPath || target.size() > kMaxCopyPath) return kCopyPathTooLong;
        replace_file(source, target);
    } catch (...) {
        // Only allocation can fail here; the copy counts as attempted.
    }
    return kCopyAttempted;
}

}  // namespace qso::filehelpers
