#include "adif/length_repair.h"

#include <algorithm>

namespace qso::adif {
namespace {

bool blank_or_line_end(unsigned char c) { return c == ' ' || c == '\r' || c == '\n'; }

bool tag_at(std::string_view ahead, std::size_t i) {
    return ahead[i] == '<' && scan_tag(ahead.data() + i, ahead.size() - i).well_formed();
}

}  // namespace

bool text_ends_at(std::string_view ahead, bool ahead_is_rest, std::size_t at) noexcept {
    const std::size_t avail = ahead.size();
    std::size_t i = at;
    const std::size_t blanks_end = std::min(avail, at + kMaxTagBytes);
    while (i < blanks_end) {
        const auto c = static_cast<unsigned char>(ahead[i]);
        if (!blank_or_line_end(c) && !is_dropped_in_value(c)) break;
        ++i;
    }
    if (i >= avail) return i == avail && ahead_is_rest;
    return tag_at(ahead, i);
}

std::optional<std::size_t> exact_length_capture(std::string_view ahead, bool ahead_is_rest, std::size_t span) noexcept {
    if (ahead.size() < span) return std::nullopt;  // the input ends inside the length
    if (!text_ends_at(ahead, ahead_is_rest, span)) return std::nullopt;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < span; ++k) kept += is_dropped_in_value(static_cast<unsigned char>(ahead[k])) ? 0 : 1;
    return kept;
}

std::size_t uncounted_line_feed_extension(std::string_view value, std::string_view ahead, bool ahead_is_rest) noexcept {
    if (ahead.empty() || ahead[0] == '<') return 0;
    auto owed = static_cast<std::size_t>(std::count(value.begin(), value.end(), '\n'));
    if (owed == 0) return 0;
    if (text_ends_at(ahead, ahead_is_rest, 0)) return 0;
    const std::size_t avail = ahead.size();
    std::size_t i = 0, kept = 0;
    while (owed > 0) {
        if (i == avail || i == kExactLengthWindow) return 0;
        const auto c = static_cast<unsigned char>(ahead[i]);
        if (tag_at(ahead, i)) return 0;
        ++i;
        if (is_dropped_in_value(c)) continue;
        ++kept;
        --owed;
        if (c == '\n') ++owed;
    }
    if (!text_ends_at(ahead, ahead_is_rest, i)) return 0;
    return kept;
}

}  // namespace qso::adif
