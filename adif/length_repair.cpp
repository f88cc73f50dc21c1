#include "adif/length_repair.h"

#include <algorithm>
#include <cstring>

#include "adif/field_name_table.h"

namespace qso::adif {
namespace {

bool blank_or_line_end(unsigned char c) { return c == ' ' || c == '\r' || c == '\n'; }

bool tag_at(std::string_view ahead, std::size_t i) {
    return ahead[i] == '<' && scan_tag(ahead.data() + i, ahead.size() - i).well_formed();
}

// Bytes a text-end test may look at: the blanks before a tag, and the tag.
constexpr std::size_t kTextEndBytes = 2 * kMaxTagBytes;

bool is_record_end(std::string_view t) {
    return t.size() >= 5 && t[0] == '<' && (t[1] | 0x20) == 'e' && (t[2] | 0x20) == 'o' && (t[3] | 0x20) == 'r' &&
           t[4] == '>';
}

}  // namespace

bool text_ends_at(std::string_view ahead, bool ahead_is_rest, std::size_t at) {
    TextAhead text(ahead, ahead_is_rest);
    return text_ends_at(text, at);
}

bool text_ends_at(Ahead& ahead, std::uint64_t at) {
    const AheadView v = ahead.from(at, kTextEndBytes);
    const std::string_view b = v.bytes;
    std::size_t i = 0;
    const std::size_t blanks_end = std::min(b.size(), kMaxTagBytes);
    while (i < blanks_end) {
        const auto c = static_cast<unsigned char>(b[i]);
        if (!blank_or_line_end(c) && !is_dropped_in_value(c)) break;
        ++i;
    }
    if (i == b.size()) return v.is_rest;
    return tag_at(b, i);
}

std::optional<std::size_t> exact_length_capture(Ahead& ahead, std::uint64_t span) {
    // First whether the input reaches the length's end and the text ends
    // there: the cheap tests that fail for most lengths that are not exact.
    if (span != 0 && ahead.from(span - 1, 1).bytes.empty()) return std::nullopt;
    if (!text_ends_at(ahead, span)) return std::nullopt;
    std::uint64_t at = 0;
    std::size_t kept = 0;
    while (at < span) {
        const AheadView v = ahead.from(at, static_cast<std::size_t>(std::min<std::uint64_t>(span - at, 1u << 16)));
        if (v.bytes.empty()) return std::nullopt;  // the input ends inside the length
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(v.bytes.size(), span - at));
        for (std::size_t k = 0; k < n; ++k) kept += is_dropped_in_value(static_cast<unsigned char>(v.bytes[k])) ? 0 : 1;
        at += n;
    }
    return kept;
}

bool swallows_record_end(Ahead& ahead, std::uint64_t span) {
    std::uint64_t at = 0;
    while (at < span) {
        // Four bytes more than the part searched, so that a tag starting at
        // its end is seen whole.
        const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(span - at, 1u << 15));
        const AheadView v = ahead.from(at, part + 4);
        const std::string_view b = v.bytes;
        const std::size_t n = std::min(b.size(), part);
        if (n == 0) return false;
        for (std::size_t k = 0; k < n; ++k) {
            if (b[k] == '<' && k + 5 <= static_cast<std::size_t>(std::min<std::uint64_t>(b.size(), span - at)) &&
                is_record_end(b.substr(k))) {
                return true;
            }
        }
        at += n;
    }
    return false;
}

bool record_goes_on_to_its_end(Ahead& ahead, std::uint64_t at, FieldsSeen seen) {
    for (int step = 0; step < kMaxRecordWalk; ++step) {
        const AheadView v = ahead.from(at, kTextEndBytes);
        const std::string_view b = v.bytes;
        std::size_t i = 0;
        const std::size_t blanks_end = std::min(b.size(), kMaxTagBytes);
        while (i < blanks_end && (blank_or_line_end(static_cast<unsigned char>(b[i])) ||
                                  is_dropped_in_value(static_cast<unsigned char>(b[i])))) {
            ++i;
        }
        if (i == b.size()) return !v.is_rest;  // the input ends inside the record
        if (b[i] != '<') return true;
        const TagShape shape = scan_tag(b.data() + i, b.size() - i);
        if (!shape.well_formed()) return true;
        if (shape.name_size == 0) {
            if (is_record_end(b.substr(i))) return true;
            at += i + shape.size;  // <EOH>
            continue;
        }
        if (shape.name_size <= kLongestFieldName) {
            char name[kLongestFieldName + 8] = {};
            std::memcpy(name, b.data() + i + 1, shape.name_size);
            const int slot = kFieldNames.find_plain(name, shape.name_size);
            if (slot >= 0) {
                if (seen[static_cast<std::size_t>(slot)]) return false;
                seen[static_cast<std::size_t>(slot)] = true;
            }
        }
        std::string_view digits = b.substr(i + shape.digits_begin, shape.digits_size);
        while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
        if (digits.size() > 10) return true;
        std::uint64_t length = 0;
        for (const char d : digits) length = length * 10 + static_cast<unsigned>(d - '0');
        if (length > 2147483647U) return true;
        at += i + shape.size + length;
    }
    return true;
}

std::size_t uncounted_line_feed_extension(std::string_view value, std::string_view ahead, bool ahead_is_rest) noexcept {
    if (ahead.empty() || ahead[0] == '<') return 0;
    auto owed = static_cast<std::size_t>(std::count(value.begin(), value.end(), '\n'));
    if (owed == 0) return 0;
    TextAhead text(ahead, ahead_is_rest);
    if (text_ends_at(text, 0)) return 0;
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
    if (!text_ends_at(text, i)) return 0;
    return kept;
}

}  // namespace qso::adif
