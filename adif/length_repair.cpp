/*
 * Decides where an ADIF value really ends when its declared length is in doubt, judging only from
 * the bytes ahead through an Ahead, or a TextAhead over a view. The tests ask whether a value's
 * text ends at a point, count the bytes a span captures, search a span for a record end, and walk
 * the rest of a record by its declared lengths. Each `looked` counter adds up the bytes examined,
 * and the record walk uses it to stop at max_looked. exact_length_capture chains
 * length_ends_at_text_end and then captured_bytes, while a RecordEndSearch carries its state from
 * one question to the next.
 */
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

// OR with 0x20 folds ASCII capitals to small letters, so "<EOR>" and "<Eor>" both match; the '<'
// and '>' must match exactly.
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
    std::uint64_t looked = 0;
    return text_ends_at(ahead, at, looked);
}

// Blanks are skipped only within the first kMaxTagBytes, so at least kMaxTagBytes of the bytes
// asked for are left for the tag. When every byte seen is blank, the answer is yes only if the
// input really ends there (is_rest).
bool text_ends_at(Ahead& ahead, std::uint64_t at, std::uint64_t& looked) {
    const AheadView v = ahead.from(at, kTextEndBytes);
    const std::string_view b = v.bytes;
    std::size_t i = 0;
    const std::size_t blanks_end = std::min(b.size(), kMaxTagBytes);
    while (i < blanks_end) {
        const auto c = static_cast<unsigned char>(b[i]);
        if (!blank_or_line_end(c) && !is_dropped_in_value(c)) break;
        ++i;
    }
    if (i == b.size()) {
        looked += i;
        return v.is_rest;
    }
    // Any other byte means the text goes on, so only that byte is counted as looked at.
    if (b[i] != '<') {
        looked += i + 1;
        return false;
    }
    const TagShape shape = scan_tag(b.data() + i, b.size() - i);
    looked += i + shape.looked_at;
    return shape.well_formed();
}

bool length_ends_at_text_end(Ahead& ahead, std::uint64_t span, std::uint64_t& looked) {
    // The byte at span - 1 is asked for first, so a length that runs past the input fails at once;
    // a zero span has no last byte to check.
    if (span != 0) {
        ++looked;
        if (ahead.from(span - 1, 1).bytes.empty()) return false;
    }
    return text_ends_at(ahead, span, looked);
}

std::optional<std::size_t> captured_bytes(Ahead& ahead, std::uint64_t span, std::uint64_t& looked) {
    std::uint64_t at = 0;
    std::size_t kept = 0;
    // The span is read in views of at most 65536 bytes, so a huge declared length never asks for
    // it all at once.
    while (at < span) {
        const AheadView v = ahead.from(at, static_cast<std::size_t>(std::min<std::uint64_t>(span - at, 1u << 16)));
        if (v.bytes.empty()) return std::nullopt;  // the input ends inside the length
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(v.bytes.size(), span - at));
        for (std::size_t k = 0; k < n; ++k) kept += is_dropped_in_value(static_cast<unsigned char>(v.bytes[k])) ? 0 : 1;
        at += n;
        looked += n;
    }
    return kept;
}

std::optional<std::size_t> exact_length_capture(Ahead& ahead, std::uint64_t span) {
    std::uint64_t looked = 0;
    if (!length_ends_at_text_end(ahead, span, looked)) return std::nullopt;
    return captured_bytes(ahead, span, looked);
}

bool swallows_record_end(Ahead& ahead, std::uint64_t span) {
    RecordEndSearch search;
    return search.swallowed(ahead, 0, span);
}

bool RecordEndSearch::swallowed(Ahead& ahead, std::uint64_t from, std::uint64_t span) {
    constexpr std::uint64_t kTag = 5;  // "<eor>"
    const std::uint64_t end = from + span;
    // The remembered clear range is reused only when `from` lies within it; otherwise the search
    // starts over at `from`. Offsets are input offsets, while ahead is asked at clear_to_ - from.
    if (!searched_ || from < clear_from_ || from > clear_to_) {
        searched_ = true;
        clear_from_ = clear_to_ = from;
        found_ = false;
    }
    // A known record end at clear_to_ answers any later question by whether its five bytes fit
    // before `end`.
    if (found_) return clear_to_ + kTag <= end;
    // Record ends may start at [clear_to_, end - 5]; a tag that starts in a
    // part is looked at whole, so each part is asked for with 4 bytes more.
    while (clear_to_ + kTag <= end) {
        // Example: with end 100 and clear_to_ 0, part is 96 start points and the view asked for is
        // 100 bytes.
        const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(end - (kTag - 1) - clear_to_, 1u << 15));
        const AheadView v = ahead.from(clear_to_ - from, part + kTag - 1);
        const std::string_view b = v.bytes;
        // Starts whose whole tag could be seen (all of them when the input
        // ends within the bytes seen).
        std::size_t n = part;
        // With a short view, every start can be tested when the input ends there; otherwise only
        // the starts that have 4 bytes after them are tested.
        if (b.size() < part + kTag - 1) {
            if (v.is_rest) {
                n = std::min(part, b.size());
            } else {
                n = b.size() >= kTag - 1 ? b.size() - (kTag - 1) : 0;
            }
        }
        if (n == 0) return false;  // the look cannot reach further
        const char* p = b.data();
        const char* const stop = p + n;
        while ((p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(stop - p)))) != nullptr) {
            const auto k = static_cast<std::size_t>(p - b.data());
            if (k + kTag <= b.size() && is_record_end(b.substr(k))) {
                // clear_to_ stays at the tag's start with found_ set, so repeated questions need
                // no search.
                looked_ += k + kTag;
                clear_to_ += k;
                found_ = true;
                return true;
            }
            ++p;
        }
        looked_ += n;
        clear_to_ += n;
    }
    return false;
}

bool record_goes_on_to_its_end(Ahead& ahead, std::uint64_t at, FieldsSeen seen) {
    std::uint64_t looked = 0;
    return record_goes_on_to_its_end(ahead, at, seen, looked, ~std::uint64_t{0});
}

bool record_goes_on_to_its_end(Ahead& ahead, std::uint64_t at, FieldsSeen seen, std::uint64_t& looked,
                               std::uint64_t max_looked) {
    std::uint64_t walked = 0;
    // Each step reads one tag and jumps over its declared value.
    for (int step = 0; step < kMaxRecordWalk; ++step) {
        if (walked > max_looked) break;
        const AheadView v = ahead.from(at, kTextEndBytes);
        const std::string_view b = v.bytes;
        std::size_t i = 0;
        const std::size_t blanks_end = std::min(b.size(), kMaxTagBytes);
        while (i < blanks_end && (blank_or_line_end(static_cast<unsigned char>(b[i])) ||
                                  is_dropped_in_value(static_cast<unsigned char>(b[i])))) {
            ++i;
        }
        if (i == b.size()) {
            looked += walked + i;
            // Blanks to the input's end object; blanks that only fill the view say nothing against
            // the record.
            return !v.is_rest;  // the input ends inside the record
        }
        if (b[i] != '<') {
            looked += walked + i + 1;
            return true;
        }
        const TagShape shape = scan_tag(b.data() + i, b.size() - i);
        walked += i + shape.looked_at;
        if (!shape.well_formed()) break;
        // A tag with no name is either the record end, which ends the walk as a success, or a
        // header end, which is stepped over.
        if (shape.name_size == 0) {
            if (is_record_end(b.substr(i))) break;
            at += i + shape.size;  // <EOH>
            continue;
        }
        // A name longer than every known field skips the repeat check; the copy goes into a
        // zero-filled buffer.
        if (shape.name_size <= kLongestFieldName) {
            char name[kLongestFieldName + 8] = {};
            std::memcpy(name, b.data() + i + 1, shape.name_size);
            const int slot = kFieldNames.find_plain(name, shape.name_size);
            if (slot >= 0) {
                if (seen[static_cast<std::size_t>(slot)]) {
                    looked += walked;
                    return false;
                }
                seen[static_cast<std::size_t>(slot)] = true;
            }
        }
        std::string_view digits = b.substr(i + shape.digits_begin, shape.digits_size);
        while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
        if (digits.size() > 10) break;
        std::uint64_t length = 0;
        for (const char d : digits) length = length * 10 + static_cast<unsigned>(d - '0');
        if (length > 2147483647U) break;
        at += i + shape.size + length;
    }
    looked += walked;
    return walked <= max_looked;
}

// Each LF in the value owes one more captured byte, and an LF met while paying adds another debt.
// Dropped bytes move on without paying. Example: a value with one LF before "c<call..." yields 1
// when the text ends after "c".
std::size_t uncounted_line_feed_extension(std::string_view value, std::string_view ahead, bool ahead_is_rest) noexcept {
    // A value followed at once by a tag, or whose declared length already ends at the text's end,
    // keeps its length.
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
