// Counting characters of a value that may or may not be UTF-8.
#pragma once

#include <string_view>

namespace qso::fuzz {

// The number of characters of `s` when it is valid UTF-8 (no overlong forms,
// surrogates or code points above U+10FFFF), -1 otherwise.
inline long long utf8_characters(std::string_view s) {
    long long chars = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        int need;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c < 0x80) {
            need = 0;
        } else if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return -1;
        }
        ++i;
        for (int k = 0; k < need; ++k, ++i) {
            if (i >= s.size()) return -1;
            const auto d = static_cast<unsigned char>(s[i]);
            if (d < lo || d > hi) return -1;
            lo = 0x80;
            hi = 0xBF;
        }
        ++chars;
    }
    return chars;
}

}  // namespace qso::fuzz
