#include "adif/tag_lexer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "adif/length_repair.h"
#include "adif/utf8.h"
#include "common/errors.h"
#include "common/text.h"

namespace qso::adif {
namespace {

// Blocks of 256 KiB keep the source calls rare and stay in the core's cache;
// a larger block only costs a small file page faults for room it never
// fills. The extra room behind a block lets the lookahead (a tag, a UTF-8
// decision, or whether a length is exact) see past its end.
constexpr std::size_t kBlockBytes = std::size_t{1} << 18;
constexpr std::size_t kLookahead = std::max(kUtf8Lookahead, kExactLengthLookahead);

using Byte = unsigned char;
using Limit = ValueAssembler::Limit;

// Bytes that end a run of value bytes copied in one go: "<" needs a decision,
// a dropped control byte must be left out.
constexpr std::array<bool, 256> make_value_stops() {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = is_dropped_in_value(static_cast<Byte>(c));
    t['<'] = true;
    return t;
}
constexpr std::array<bool, 256> kValueStop = make_value_stops();

// How many of the `n` bytes at `p`, from the first on, are known to be
// printable ASCII other than "<" (no byte that needs a decision or is left
// out, none that can make the value UTF-8): `n` when all are, else a count a
// word short of the first other byte at most. Tested a word at a time and
// stopping at the first word with another byte, so that a value full of "<"
// is not looked at again to its end at each of them. Reads up to 7 bytes
// past the n, which the buffer's room behind the bytes read allows.
inline std::size_t plain_ascii_prefix(const Byte* p, std::size_t n) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    // Nonzero when a byte of the word is 0x7F or above, below 0x20, or "<".
    const auto flags = [](std::uint64_t w) {
        const std::uint64_t lt = w ^ (kOnes * '<');
        return ((w | (w + kOnes)) | ((w - kOnes * 0x20) & ~w) | ((lt - kOnes) & ~lt)) & kHigh;
    };
    std::size_t done = 0;
    std::uint64_t w;
    for (; n - done >= 8; done += 8) {
        std::memcpy(&w, p + done, 8);
        if (flags(w) != 0) return done;
    }
    if (n != done) {
        // The bytes past the n read as blanks.
        const std::uint64_t keep = (std::uint64_t{1} << (8 * (n - done))) - 1;
        std::memcpy(&w, p + done, 8);
        if (flags((w & keep) | (kOnes * ' ' & ~keep)) != 0) return done;
    }
    return n;
}

// Whether a tag's text (after its "<") begins with EOR in any letter case.
inline bool starts_with_eor(const char* t) {
    return to_upper_ascii(t[0]) == 'E' && to_upper_ascii(t[1]) == 'O' && to_upper_ascii(t[2]) == 'R';
}

// The same for EOH, the end of a header.
inline bool starts_with_eoh(const char* t) {
    return to_upper_ascii(t[0]) == 'E' && to_upper_ascii(t[1]) == 'O' && to_upper_ascii(t[2]) == 'H';
}

}  // namespace

TagLexer::TagLexer(ByteSource& source, ValueAssembler& out) : in_(source, kBlockBytes, kLookahead), out_(out) {}

void TagLexer::read_all() {
    try {
        if (!started_) start();
        for (;;) {
            if (in_.available() == 0 && !in_.refill()) {
                if (phase_ == Phase::Header && !out_.stats().read_again_as_records) {
                    read_again_as_records();
                    continue;
                }
                out_.input_ended(in_.taken(), phase_ == Phase::Header);
                return;
            }
            switch (phase_) {
                case Phase::Header: header_step(); break;
                case Phase::Between: between_step(); break;
                case Phase::Tag: tag_step(); break;
                case Phase::Value: value_step(); break;
            }
        }
    } catch (...) {
        out_.input_failed(in_.taken());
        throw;
    }
}

// A byte order mark is no part of the text; after it, a first byte "<" means
// the file has no header.
void TagLexer::start() {
    started_ = true;
    skip_byte_order_mark();
    if (in_.available() == 0 && !in_.refill()) {
        phase_ = Phase::Between;  // nothing at all, not even a header
        return;
    }
    if (in_.at(in_.pos()) == '<') {
        open_tag(nullptr);
    } else {
        phase_ = Phase::Header;
        in_.keep_from_here();
    }
}

void TagLexer::skip_byte_order_mark() {
    in_.ensure_ahead(3);
    if (in_.available() >= 3 && std::memcmp(in_.base() + in_.pos(), "\xEF\xBB\xBF", 3) == 0) in_.advance(3);
}

// The header never ended, or held a record end: hand-edited files and some
// programs' files start with a blank or a line end and have no header at
// all. Read from the start again, between fields, so their records are
// stored: from the kept bytes while they are all there, else from the source.
void TagLexer::read_again_as_records() {
    out_.input_read_again();
    taken_before_ += in_.taken();
    std::memset(header_tail_, 0, sizeof header_tail_);
    in_length_ = false;
    phase_ = Phase::Between;
    if (in_.keeping()) {
        in_.back_to_kept();
        return;
    }
    if (!in_.restart()) throw EInOutError("The input has no header and cannot be read again from its start");
    skip_byte_order_mark();
}

// Header bytes matter at a ">", where the header ends if the bytes read so
// far (":" left out) end with "<EOH>", and at a "<" that may start a record
// end. So jump from one to the next. The ":" of a header field would set the
// length flag, but only a ">" leaves the header, and it clears the flag again.
void TagLexer::header_step() {
    const char* p = in_.base() + in_.pos();
    const char* e = in_.base() + in_.end();
    const char* gt = p;
    while (gt != e && *gt != '>' && *gt != '<') ++gt;
    if (gt == e) {
        push_header_bytes(p, e);
        in_.set_pos(in_.end());
        return;
    }
    if (*gt == '<') {
        push_header_bytes(p, gt);
        in_.set_pos(static_cast<std::size_t>(gt - in_.base()));
        header_tag();
        return;
    }
    push_header_bytes(p, gt);
    const bool eoh = std::memcmp(header_tail_, "<EOH", 4) == 0;
    push_header_bytes(gt, gt + 1);
    in_.set_pos(static_cast<std::size_t>(gt - in_.base()) + 1);
    in_length_ = false;
    if (eoh) {
        phase_ = Phase::Between;
        in_.stop_keeping();
    }
}

// The buffer is at a "<" of the header. A well-formed end-of-record tag after
// a well-formed tag with a length means the file has records and no header.
void TagLexer::header_tag() {
    const TagShape shape = scan_here();
    const char* t = in_.base() + in_.pos();
    if (shape.well_formed() && shape.digits_size != 0) header_field_seen_ = true;
    if (header_field_seen_ && shape.well_formed() && shape.name_size == 0 && (t[3] | 0x20) == 'r') {
        read_again_as_records();
        return;
    }
    push_header_bytes(t, t + 1);
    in_.advance(1);
}

// Keeps the last four header bytes of [b, e) on top of those already kept.
void TagLexer::push_header_bytes(const char* b, const char* e) {
    char fresh[4];  // newest first
    int n = 0;
    for (const char* q = e; q != b && n < 4;) {
        --q;
        if (*q != ':') fresh[n++] = to_upper_ascii(*q);
    }
    char tail[4];
    const int keep = 4 - n;
    for (int i = 0; i < keep; ++i) tail[i] = header_tail_[n + i];
    for (int i = 0; i < n; ++i) tail[keep + i] = fresh[n - 1 - i];
    std::memcpy(header_tail_, tail, 4);
}

// Between fields only "<", ">" and ":" do anything.
void TagLexer::between_step() {
    const auto* base = reinterpret_cast<const Byte*>(in_.base());
    for (const Byte* p = base + in_.pos(); p != base + in_.end(); ++p) {
        if (*p == ':') {
            in_length_ = true;
        } else if (*p == '>') {
            in_length_ = false;
        } else if (*p == '<') {
            in_.set_pos(static_cast<std::size_t>(p - base));
            // A record's first tag is mostly the one the record before began with.
            if (in_length_ || !open_expected_tag()) open_tag(nullptr);
            return;
        }
    }
    in_.set_pos(in_.end());
}

// The shape of the tag that may start at the buffer's position (a "<").
inline TagShape TagLexer::scan_here() {
    in_.ensure_ahead(kMaxTagBytes);
    const TagShape shape = scan_tag(in_.base() + in_.pos(), in_.available());
    relooked_ += shape.looked_at;
    return shape;
}

// The buffer is at a "<" that opens a tag. A well-formed tag is taken whole
// (with the length flag clear, reading it byte by byte would give the same
// name and digits); anything else goes through tag_step a byte at a time.
// `known` is the shape already scanned there, if any. Callers where the
// expected tag is likely try open_expected_tag first; it is not tried again here.
void TagLexer::open_tag(const TagShape* known) {
    if (!in_length_) {
        const TagShape shape = known != nullptr ? *known : scan_here();
        if (shape.well_formed()) {
            const char* t = in_.base() + in_.pos();
            const int slot = kFieldNames.find_plain(t + 1, shape.name_size);
            const bool record_end = starts_with_eor(t + 1);
            if (slot >= 0) {
                expect_tag(t, shape.name_size + 2, slot, false);
                in_.advance(shape.size);
                close_tag(slot, false, t + shape.digits_begin, shape.digits_size);
                return;
            }
            in_.advance(shape.size);
            if (record_end) {
                // A plain <eor> (its five bytes) is expected as a known tag is.
                if (shape.size == 5) expect_tag(t, 5, -1, true);
                close_tag(slot, true, t + shape.digits_begin, shape.digits_size);
                return;
            }
            // A name with no slot is a field the sink may want to hear of.
            const bool header_end = starts_with_eoh(t + 1);
            const std::string_view other = header_end ? std::string_view() : std::string_view(t + 1, shape.name_size);
            close_tag(slot, false, t + shape.digits_begin, shape.digits_size, other);
            if (header_end) out_.header_end_tag();
            return;
        }
    }
    // Only the byte-by-byte reading needs the tag's state.
    phase_ = Phase::Tag;
    tag_size_ = 0;
    tag_colon_ = kTagPrefix;
    tag_has_colon_ = false;
    long_name_.clear();
    length_text_.clear();
    in_.advance(1);
}

// A backup's records name their fields in the same order, so the tag that
// followed the previous one last time is mostly the one here: two word
// compares then stand for the scan of its name and the lookup. Anything else
// (another tag, a type letter, more than nine digits, the end of the block
// near) takes the general way, which comes to the same reading.
bool TagLexer::open_expected_tag() {
    ValueAssembler& out = out_;
    const ExpectedTag& x = expected_[static_cast<std::size_t>(out.slot() + 1)];
    if (x.size == 0 || in_.available() < kMaxTagBytes) return false;
    const char* t = in_.base() + in_.pos();
    std::uint64_t w0;
    std::uint64_t w1;
    std::memcpy(&w0, t, 8);
    std::memcpy(&w1, t + 8, 8);
    if ((((w0 ^ x.w0) & x.m0) | ((w1 ^ x.w1) & x.m1)) != 0) return false;
    if (x.record_end) {
        // The whole <eor>, as last time.
        in_.advance(x.size);
        phase_ = Phase::Value;
        out.open_record_end(in_.offset_of(in_.pos()));
        return true;
    }
    const auto* s = reinterpret_cast<const Byte*>(t);
    const std::size_t digits_begin = x.size;
    std::size_t i = digits_begin;
    std::size_t length = 0;
    while (i < digits_begin + 9 && is_digit(s[i])) length = length * 10 + static_cast<std::size_t>(s[i++] - '0');
    if (i == digits_begin || s[i] != '>') return false;
    in_.advance(i + 1);
    phase_ = Phase::Value;
    out.open_field(x.slot, x.record_end, length, in_.offset_of(in_.pos()));
    return true;
}

// The tag at `t`, whose first `size` bytes are "<", a known name and ":", is
// the one to expect after the tag before it.
void TagLexer::expect_tag(const char* t, std::size_t size, int slot, bool record_end) {
    if (size > 16) return;
    ExpectedTag& x = expected_[static_cast<std::size_t>(out_.slot() + 1)];
    const auto low_bytes = [](std::size_t n) {
        return n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
    };
    x.m0 = low_bytes(size);
    x.m1 = size > 8 ? low_bytes(size - 8) : 0;
    std::memcpy(&x.w0, t, 8);
    std::memcpy(&x.w1, t + 8, 8);
    x.w0 &= x.m0;
    x.w1 &= x.m1;
    x.size = static_cast<std::uint8_t>(size);
    x.slot = static_cast<std::int8_t>(slot);
    x.record_end = record_end;
}

void TagLexer::push_tag_byte(char c) {
    if (tag_size_ < kTagPrefix) {
        if (c == ':' && tag_colon_ == kTagPrefix) tag_colon_ = tag_size_;
        tag_prefix_[tag_size_] = c;
    } else if (!tag_has_colon_ && c != ':' && out_.reports_other_fields()) {
        long_name_.push_back(c);  // a name longer than the prefix, for the sink
    }
    if (c == ':') tag_has_colon_ = true;
    ++tag_size_;
}

// The name of the tag read byte by byte, as written: the bytes between "<"
// and its first ":"; empty when it has no ":".
std::string_view TagLexer::byte_tag_name() {
    if (!tag_has_colon_) return {};
    if (tag_colon_ < kTagPrefix) return {tag_prefix_, tag_colon_};
    long_name_.insert(0, tag_prefix_, kTagPrefix);
    return long_name_;
}

void TagLexer::tag_step() {
    const char* base = in_.base();
    for (const char* p = base + in_.pos(); p != base + in_.end(); ++p) {
        const char c = *p;
        if (c == '<') {
            in_.set_pos(static_cast<std::size_t>(p - base));
            open_tag(nullptr);
            return;
        }
        if (c == '>') {
            in_.set_pos(static_cast<std::size_t>(p - base) + 1);
            in_length_ = false;
            // The name is what lies between "<" and the first ":".
            const int slot = tag_colon_ < kTagPrefix ? kFieldNames.find_any(tag_prefix_, tag_colon_) : -1;
            const bool record_end = tag_size_ >= 3 && starts_with_eor(tag_prefix_);
            const bool header_end = tag_size_ >= 3 && starts_with_eoh(tag_prefix_);
            const std::string_view other = slot < 0 && !record_end && !header_end && out_.reports_other_fields()
                                               ? byte_tag_name()
                                               : std::string_view();
            close_tag(slot, record_end, length_text_.data(), length_text_.size(), other);
            if (header_end) out_.header_end_tag();
            return;
        }
        if (c == ':') {
            in_length_ = true;
        } else if (in_length_ && is_digit(static_cast<Byte>(c))) {
            length_text_.push_back(c);
        }
        push_tag_byte(c);
    }
    in_.set_pos(in_.end());
}

// The tag is closed: its value follows.
void TagLexer::close_tag(int slot, bool record_end, const char* digits, std::size_t n_digits,
                         std::string_view other_name) {
    phase_ = Phase::Value;
    out_.open_field(slot, record_end, digits, n_digits, in_.offset_of(in_.pos()), other_name);
}

// At the "<" after a value: the value goes into its slot and the tag opens.
inline void TagLexer::store_and_open_tag() {
    out_.store();
    if (!open_expected_tag()) open_tag(nullptr);
}

// At a "<" inside a value: when a well-formed tag starts here, stores the
// value and opens the tag, unless the assembler finds the declared length
// exact, which makes the tag value text.
bool TagLexer::open_well_formed_tag() {
    const TagShape shape = scan_here();
    if (!shape.well_formed() || out_.tag_is_value_text(in_)) return false;
    out_.store();
    open_tag(&shape);
    return true;
}

// Stays here while bytes last and the phase is Value: a tag taken whole at
// the end of one value leads straight into the next.
void TagLexer::value_step() {
    // Counted in a local: the value's bytes are written through char
    // pointers, which would make the compiler keep the member in memory.
    std::uint64_t relooked = 0;
    ValueAssembler& out = out_;  // kept in a register across the value's bytes
    while (in_.available() != 0 && phase_ == Phase::Value) {
        const auto* base = reinterpret_cast<const Byte*>(in_.base());
        const Byte* p = base + in_.pos();
        const Byte* const e = base + in_.end();

        if (out.has_room()) {
            const std::size_t room = out.room();
            const auto left = static_cast<std::size_t>(e - p);
            if (room < left && p[room] == '<' && (out.width_decided() || !out.non_ascii())) {
                const std::size_t plain = plain_ascii_prefix(p, room);
                if (plain == room) {
                    // The usual field: the rest of the value is plain text and
                    // ends right at the next tag, which leaves nothing to decide.
                    in_.set_pos(static_cast<std::size_t>(p + room - base));
                    out.append_last_and_store(reinterpret_cast<const char*>(p), room);
                    if (!open_expected_tag()) open_tag(nullptr);
                    continue;
                }
                relooked += plain;  // looked at again by the copy below
            }
            // Copy the run of value bytes that needs no decision in one go.
            const Byte* const stop = left > room ? p + room : e;
            const Byte* q = p;
            Byte seen = 0;
            while (q != stop && !kValueStop[*q]) seen |= *q++;
            const auto n = static_cast<std::size_t>(q - p);
            if (n != 0) {
                const bool high = (seen & 0x80) != 0;
                in_.set_pos(static_cast<std::size_t>(q - base));
                if (n == room && q != e && *q == '<' && (out.width_decided() || !(out.non_ascii() || high))) {
                    // The usual field: the value ends right at the next tag,
                    // which leaves nothing to decide.
                    out.append_last_and_store(reinterpret_cast<const char*>(p), n);
                    if (!open_expected_tag()) open_tag(nullptr);
                    continue;
                }
                out.append(reinterpret_cast<const char*>(p), n, high, in_);
                continue;
            }
            if (*q != '<') {  // a control byte the value leaves out
                in_.advance(1);
                continue;
            }
            // Inside the declared length a "<" opens a tag only if a
            // well-formed one starts here; otherwise it is part of the value.
            if (!out.length_exact() && open_well_formed_tag()) continue;
            in_.advance(1);
            out.append("<", 1, false, in_);
            continue;
        }

        if (out.limit() == Limit::Overflow) {
            // Every byte a value would capture is tested against the length,
            // which cannot be converted; only a well-formed tag comes first.
            const Byte* q = p;
            while (q != e && is_dropped_in_value(*q)) ++q;
            in_.set_pos(static_cast<std::size_t>(q - base));
            if (q == e) break;
            if (*q == '<' && open_well_formed_tag()) continue;
            out.throw_length_overflow();
        }

        // The value is complete (or had no length): everything up to the
        // next "<" is dropped, and a ">" on the way drops the value too.
        const Byte* q = p;
        while (q != e && *q != '<' && *q != '>') ++q;
        in_.set_pos(static_cast<std::size_t>(q - base));
        if (q == e) break;
        if (*q == '<') {
            store_and_open_tag();
        } else {
            in_.advance(1);
            out.drop();
            in_length_ = false;
            phase_ = Phase::Between;
        }
    }
    relooked_ += relooked;
}

}  // namespace qso::adif
