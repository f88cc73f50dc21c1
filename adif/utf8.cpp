#include "adif/utf8.h"

#include <cstdint>
#include <cstring>

namespace qso::adif {
namespace {

// Incremental UTF-8 check: how many continuation bytes the current character
// still needs, and the range its next byte must fall in (narrower than
// 80..BF after E0, ED, F0 and F4, which rules out overlong forms, surrogates
// and code points above U+10FFFF).
struct Utf8Decoder {
    int need = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;

    enum class Step { Invalid, Partial, Complete };

    Step feed(unsigned char c) {
        if (need == 0) {
            if (c < 0x80) return Step::Complete;
            lo = 0x80;
            hi = 0xBF;
            if (c >= 0xC2 && c <= 0xDF) {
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
                return Step::Invalid;
            }
            return Step::Partial;
        }
        if (c < lo || c > hi) return Step::Invalid;
        lo = 0x80;
        hi = 0xBF;
        return --need == 0 ? Step::Complete : Step::Partial;
    }
};

// Whether the text ends `i` bytes ahead: the next byte that a value would
// not skip is a blank, CR, LF, the "<" of a well-formed tag, or the end of
// the file.
bool ends_text_at(Ahead& ahead, std::uint64_t i) {
    for (;;) {
        const AheadView v = ahead.from(i, 2 * kMaxTagBytes);
        std::size_t k = 0;
        while (k < v.bytes.size() && is_dropped_in_value(static_cast<unsigned char>(v.bytes[k]))) ++k;
        if (k == v.bytes.size()) {
            if (k == 0) return v.is_rest;
            i += k;  // a long run of dropped bytes: look on behind it
            continue;
        }
        const char c = v.bytes[k];
        if (c == ' ' || c == '\r' || c == '\n') return true;
        if (c != '<') return false;
        if (k + kMaxTagBytes > v.bytes.size() && !v.is_rest && k != 0) {
            i += k;  // see the whole tag
            continue;
        }
        return scan_tag(v.bytes.data() + k, v.bytes.size() - k).well_formed();
    }
}

}  // namespace

bool has_non_ascii(std::string_view text) noexcept {
    const char* p = text.data();
    std::size_t n = text.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if (w & 0x8080808080808080ULL) return true;
    }
    for (; n != 0; ++p, --n) {
        if (static_cast<unsigned char>(*p) >= 0x80) return true;
    }
    return false;
}

std::size_t utf8_extension(std::string_view value, std::string_view ahead, bool ahead_is_rest) {
    TextAhead text(ahead, ahead_is_rest);
    return utf8_extension(value, text);
}

std::size_t utf8_extension(std::string_view value, Ahead& ahead) {
    if (!has_non_ascii(value)) return 0;

    Utf8Decoder dec;
    std::size_t chars = 0;
    for (const char ch : value) {
        switch (dec.feed(static_cast<unsigned char>(ch))) {
            case Utf8Decoder::Step::Invalid: return 0;
            case Utf8Decoder::Step::Complete: ++chars; break;
            case Utf8Decoder::Step::Partial: break;
        }
    }
    const bool bytes_end_inside_char = dec.need != 0;
    const std::size_t declared = value.size();

    // Walk the captured bytes that follow until the N-th character is
    // complete, a part at a time: no more than the missing characters can
    // take, so that the usual value looks only at the bytes already held.
    std::uint64_t i = 0;        // bytes ahead looked at
    std::size_t extra = 0;      // captured bytes taken so far
    std::size_t completion = 0; // captured bytes that complete the cut character
    bool reading_exists = false;
    bool stopped = false;
    while (!stopped) {
        if (chars == declared) {
            reading_exists = true;
            break;
        }
        const std::size_t missing = declared - chars;
        const std::size_t want = missing > (std::size_t{1} << 14) ? std::size_t{1} << 16 : 4 * missing + 2 * kMaxTagBytes;
        const AheadView v = ahead.from(i, want);
        if (v.bytes.empty()) break;
        for (std::size_t k = 0; k < v.bytes.size(); ++k) {
            if (chars == declared) break;
            const auto c = static_cast<unsigned char>(v.bytes[k]);
            if (is_dropped_in_value(c)) {
                ++i;
                continue;
            }
            if (c == '<') {
                if (k + kMaxTagBytes > v.bytes.size() && !v.is_rest && k != 0) break;  // see the whole tag
                if (scan_tag(v.bytes.data() + k, v.bytes.size() - k).well_formed()) {
                    stopped = true;
                    break;
                }
            }
            const auto step = dec.feed(c);
            if (step == Utf8Decoder::Step::Invalid) {
                stopped = true;
                break;
            }
            ++i;
            ++extra;
            if (step == Utf8Decoder::Step::Complete) {
                ++chars;
                if (bytes_end_inside_char && completion == 0) completion = extra;
            }
        }
    }

    if (reading_exists &&
        (bytes_end_inside_char || (ends_text_at(ahead, i) && !ends_text_at(ahead, 0)))) {
        return extra;
    }
    return bytes_end_inside_char ? completion : 0;
}

CharacterReading character_reading_over_tags(std::string_view captured, Ahead& ahead, std::uint64_t chars,
                                             std::uint64_t budget) {
    Utf8Decoder dec;
    CharacterReading r;
    r.non_ascii = has_non_ascii(captured);
    std::uint64_t done = 0;
    for (const char ch : captured) {
        switch (dec.feed(static_cast<unsigned char>(ch))) {
            case Utf8Decoder::Step::Invalid: return r;
            case Utf8Decoder::Step::Complete: ++done; break;
            case Utf8Decoder::Step::Partial: break;
        }
    }
    if (done > chars || (done == chars && dec.need != 0)) return r;
    std::uint64_t& at = r.walked;
    while (done < chars || dec.need != 0) {
        if (at >= budget) return r;
        // No more than the missing characters can take, as in utf8_extension.
        const std::uint64_t missing = chars - done + 1;
        const std::size_t want = missing > (std::uint64_t{1} << 14) ? std::size_t{1} << 16
                                                                     : static_cast<std::size_t>(4 * missing) + 2 * kMaxTagBytes;
        const AheadView v = ahead.from(at, want);
        if (v.bytes.empty()) return r;  // the input ends first
        std::size_t k = 0;
        for (; k < v.bytes.size() && (done < chars || dec.need != 0); ++k) {
            const auto c = static_cast<unsigned char>(v.bytes[k]);
            if (is_dropped_in_value(c)) continue;
            if (c == '<' && !r.crosses_tag) {
                if (k + kMaxTagBytes > v.bytes.size() && !v.is_rest && k != 0) break;  // see the whole tag
                r.crosses_tag = scan_tag(v.bytes.data() + k, v.bytes.size() - k).well_formed();
            }
            r.non_ascii |= c >= 0x80;
            switch (dec.feed(c)) {
                case Utf8Decoder::Step::Invalid: at += k; return r;
                case Utf8Decoder::Step::Complete: ++done; break;
                case Utf8Decoder::Step::Partial: break;
            }
            ++r.kept;
        }
        at += k;
    }
    if (!ends_text_at(ahead, at)) return r;
    r.exists = true;
    r.file_bytes = at;
    return r;
}

}  // namespace qso::adif
