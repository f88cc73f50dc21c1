// Byte-wise text helpers. Text is single-byte: only the ASCII letters change
// case, and every byte of code 32 or less counts as blank when trimming.
#pragma once

#include <string>
#include <string_view>

namespace qso {

constexpr bool is_blank_or_control(unsigned char c) { return c <= 32; }

constexpr char to_upper_ascii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char to_lower_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Without the leading and trailing bytes of code 0 to 32.
std::string_view trim(std::string_view s) noexcept;

void lower_ascii_in_place(std::string& s) noexcept;

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) noexcept;

}  // namespace qso
