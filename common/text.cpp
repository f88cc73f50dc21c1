#include "common/text.h"

namespace qso {

std::string_view trim(std::string_view s) noexcept {
    std::size_t b = 0, e = s.size();
    while (b < e && is_blank_or_control(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && is_blank_or_control(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

void lower_ascii_in_place(std::string& s) noexcept {
    for (char& c : s) c = to_lower_ascii(c);
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (to_upper_ascii(a[i]) != to_upper_ascii(b[i])) return false;
    }
    return true;
}

}  // namespace qso
