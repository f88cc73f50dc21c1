#include "restore/tag_scan.h"

#include <algorithm>
#include <array>

namespace qso::adif {
namespace {

constexpr std::array<bool, 256> make_name_chars() {
    std::array<bool, 256> t{};
    for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<std::size_t>(c)] = true;
    for (int c = 'a'; c <= 'z'; ++c) t[static_cast<std::size_t>(c)] = true;
    for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = true;
    t['_'] = true;
    return t;
}
constexpr std::array<bool, 256> kNameChar = make_name_chars();

constexpr bool is_letter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
constexpr unsigned char upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

}  // namespace

TagShape scan_tag(const char* p, std::size_t avail) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    const std::size_t n = std::min(avail, kMaxTagBytes);

    if (n >= 5 && s[4] == '>' && upper(s[1]) == 'E' && upper(s[2]) == 'O' &&
        (upper(s[3]) == 'R' || upper(s[3]) == 'H')) {
        return TagShape{5, 0, 0, 0};
    }

    std::size_t i = 1;
    while (i < n && kNameChar[s[i]]) ++i;
    if (i == 1 || i >= n || s[i] != ':') return {};
    const std::size_t name_size = i - 1;
    const std::size_t digits_begin = ++i;
    while (i < n && is_digit(s[i])) ++i;
    if (i == digits_begin || i >= n) return {};
    const std::size_t digits_size = i - digits_begin;
    if (s[i] == ':') {
        if (++i >= n || !is_letter(s[i])) return {};
        if (++i >= n) return {};
    }
    if (s[i] != '>') return {};
    return TagShape{i + 1, name_size, digits_begin, digits_size};
}

}  // namespace qso::adif
