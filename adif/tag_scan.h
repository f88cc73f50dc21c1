// Byte classes of the ADIF syntax as the reader sees it, and the test for a
// well-formed tag, which decides whether a "<" inside a value's declared
// length opens a tag or is part of the value.
#pragma once

#include <array>
#include <cstddef>

#include "adif/restore_rules.h"

namespace qso::adif {

// Control bytes that a value never captures and that do not count towards its
// length (see common/restore_rules.h).
constexpr bool is_dropped_in_value(unsigned char c) { return is_dropped_on_restore(c); }

constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Letters, digits and the underscore: what the name of a well-formed tag is
// made of.
inline constexpr std::array<bool, 256> kNameChar = [] {
    std::array<bool, 256> t{};
    for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = true;
    for (int c = 'a'; c <= 'z'; ++c) t[static_cast<std::size_t>(c)] = true;
    for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = true;
    t['_'] = true;
    return t;
}();

// A tag longer than this, from its "<" through its ">", is never taken for a
// well-formed one. Real tags are far shorter (the longest field names of the
// format have about 30 characters); the bound keeps the lookahead small and
// the same whatever the reading block size.
inline constexpr std::size_t kMaxTagBytes = 256;

// A declared length is trusted over tag text inside the value only when its
// end lies at most this far ahead of the "<" where the question comes up; a
// longer value with tag text is read as if its length were wrong.
inline constexpr std::size_t kExactLengthWindow = std::size_t{1} << 16;
// What that decision may look at: the window, blanks and line ends after it
// (at most kMaxTagBytes of them), and a tag.
inline constexpr std::size_t kExactLengthLookahead = kExactLengthWindow + 2 * kMaxTagBytes;

struct TagShape {
    std::size_t size = 0;          // bytes from "<" through ">"; 0: not well-formed
    std::size_t name_size = 0;     // bytes between "<" and the first ":" (0 for <EOR>, <EOH>)
    std::size_t digits_begin = 0;  // offset of the length digits from the "<"
    std::size_t digits_size = 0;
    std::size_t looked_at = 0;     // bytes from "<" on that the scan read

    bool well_formed() const { return size != 0; }
};

// Whether a well-formed tag starts at `p` (which holds "<"): <EOR> or <EOH>
// in any letter case, or "<" NAME ":" DIGITS [":" LETTER] ">" where NAME is
// one or more ASCII letters, digits and underscores and DIGITS is at least one
// decimal digit. `avail` bytes are readable from `p`; when fewer than
// kMaxTagBytes, they must be all that is left of the input.
inline TagShape scan_tag(const char* p, std::size_t avail) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    const std::size_t n = avail < kMaxTagBytes ? avail : kMaxTagBytes;
    const auto is_letter = [](unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };

    std::size_t i = 1;
    while (i < n && kNameChar[s[i]]) ++i;
    const auto not_a_tag = [&i, n] { return TagShape{0, 0, 0, 0, i < n ? i + 1 : n}; };
    if (i < n && s[i] == ':' && i > 1) {
        const std::size_t name_size = i - 1;
        const std::size_t digits_begin = ++i;
        while (i < n && is_digit(s[i])) ++i;
        if (i == digits_begin || i >= n) return not_a_tag();
        const std::size_t digits_size = i - digits_begin;
        if (s[i] == ':') {
            if (++i >= n || !is_letter(s[i])) return not_a_tag();
            if (++i >= n) return not_a_tag();
        }
        if (s[i] != '>') return not_a_tag();
        return TagShape{i + 1, name_size, digits_begin, digits_size, i + 1};
    }
    // <EOR> and <EOH>, in any letter case.
    if (i == 4 && n >= 5 && s[4] == '>' && (s[1] | 0x20) == 'e' && (s[2] | 0x20) == 'o' &&
        ((s[3] | 0x20) == 'r' || (s[3] | 0x20) == 'h')) {
        return TagShape{5, 0, 0, 0, 5};
    }
    return not_a_tag();
}

}  // namespace qso::adif
