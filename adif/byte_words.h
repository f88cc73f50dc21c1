// Text eight bytes at a time: loads that never read outside the text, tests
// of eight bytes at once, and a copy for the short texts of a record (tags,
// most values) that does without a call to memcpy. The tests only say
// whether some byte matches, so the bytes' order in the word does not matter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qso::adif::words {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

constexpr std::uint64_t repeated(unsigned char b) { return kOnes * b; }

// Non-zero when some byte of `w` is below `n` (n at most 128).
constexpr std::uint64_t any_below(std::uint64_t w, unsigned char n) { return (w - repeated(n)) & ~w & kHighs; }
// Non-zero when some byte of `w` is above `n` (n at most 127).
constexpr std::uint64_t any_above(std::uint64_t w, unsigned char n) {
    return ((w + repeated(static_cast<unsigned char>(127 - n))) | w) & kHighs;
}
// Non-zero when some byte of `w` is `b`.
constexpr std::uint64_t any_equal(std::uint64_t w, unsigned char b) { return any_below(w ^ repeated(b), 1); }

inline std::uint64_t load8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

inline void store8(char* p, std::uint64_t w) { std::memcpy(p, &w, 8); }

// The `n` bytes at `p` (n below 8) in one word; bytes of the text may come
// twice, and where there are fewer than four the rest is `fill`.
inline std::uint64_t load_short(const char* p, std::size_t n, unsigned char fill) {
    if (n >= 4) {
        std::uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        return a | (std::uint64_t{b} << 32);
    }
    std::uint64_t w = repeated(fill);
    if (n > 0) {
        const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
        w = (w & ~std::uint64_t{0xFFFFFF}) | byte(0) | (byte(n / 2) << 8) | (byte(n - 1) << 16);
    }
    return w;
}

// Whether `test` is non-zero for some word of `text`: every byte of the text
// is in one of the words, and a byte that is not the text's is `fill`, which
// `test` must pass.
template <typename Test>
bool any_word(std::string_view text, unsigned char fill, Test test) {
    const char* p = text.data();
    std::size_t n = text.size();
    if (n < 8) return test(load_short(p, n, fill)) != 0;
    for (; n > 8; p += 8, n -= 8) {
        if (test(load8(p)) != 0) return true;
    }
    // The last eight bytes, overlapping the word before.
    return test(load8(p + n - 8)) != 0;
}

// Copies `text` to `out`; returns the end of the copy.
inline char* put(char* out, std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
    if (n > 16) {
        std::memcpy(out, p, n);
    } else if (n >= 8) {
        const std::uint64_t head = load8(p), tail = load8(p + n - 8);
        store8(out, head);
        store8(out + n - 8, tail);
    } else if (n >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + n - 4, 4);
        std::memcpy(out, &head, 4);
        std::memcpy(out + n - 4, &tail, 4);
    } else if (n > 0) {
        const char first = p[0], middle = p[n / 2], last = p[n - 1];
        out[0] = first;
        out[n / 2] = middle;
        out[n - 1] = last;
    }
    return out + n;
}

// The decimal digits of `n`.
inline std::size_t decimal_digits(std::size_t n) {
    std::size_t digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits;
}

// Writes `n` in `digits` decimal digits (decimal_digits(n) of them) at
// `out`; returns the end.
inline char* put_decimal(char* out, std::size_t n, std::size_t digits) {
    char* end = out + digits;
    for (char* p = end; p != out; n /= 10) *--p = static_cast<char>('0' + n % 10);
    return end;
}

}  // namespace qso::adif::words
