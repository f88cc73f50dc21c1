// What copyhop does with its command tail: "FILE SRCDIR DSTDIR".
#pragma once

#include <cstddef>
#include <string_view>

namespace qso::filehelpers {

// Exit codes of copyhop. Whether a copy succeeded is never reported: 0 only
// says that one was attempted. The codes 2 and 3 tell a caller that its
// command line was unusable, so nothing was even tried.
enum CopyExit : int {
    kCopyAttempted = 0,
    kCopyEmptyTail = 1,
    kCopyTooFewWords = 2,  // fewer than three words
    kCopyPathTooLong = 3,  // a built path longer than kMaxCopyPath
};

// Longest source or target path copyhop builds, in bytes; callers sized
// their path buffers at 300 bytes including the closing NUL.
inline constexpr std::size_t kMaxCopyPath = 299;

// Splits `tail` at blanks (only at blanks: a tab belongs to its word), takes
// the file name, the source and the target directory, ignores any further
// words, joins each directory and the name with one separator ('/', a
// backslash on Windows) and copies the source over the target. Returns the
// exit code.
int run_copy(std::string_view tail) noexcept;

}  // namespace qso::filehelpers
