#include "adif/adif_scanner.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "adif/field_name_table.h"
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

// Bytes that end a run of value bytes copied in one go: "<" needs a decision,
// a dropped control byte must be left out.
constexpr std::array<bool, 256> make_value_stops() {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = is_dropped_in_value(static_cast<Byte>(c));
    t['<'] = true;
    return t;
}
constexpr std::array<bool, 256> kValueStop = make_value_stops();

// Whether the `n` bytes at `p` are all printable ASCII other than "<": no
// byte that needs a decision or is left out, none that can make the value
// UTF-8. The usual value, tested a word at a time; reads up to 7 bytes past
// the n, which the buffer's room behind the bytes read allows.
inline bool plain_ascii(const Byte* p, std::size_t n) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    // Nonzero when a byte of the word is 0x7F or above, below 0x20, or "<".
    const auto flags = [](std::uint64_t w) {
        const std::uint64_t lt = w ^ (kOnes * '<');
        return ((w | (w + kOnes)) | ((w - kOnes * 0x20) & ~w) | ((lt - kOnes) & ~lt)) & kHigh;
    };
    std::uint64_t bad = 0;
    std::uint64_t w;
    for (; n >= 8; p += 8, n -= 8) {
        std::memcpy(&w, p, 8);
        bad |= flags(w);
    }
    if (n != 0) {
        // The bytes past the n read as blanks.
        const std::uint64_t keep = (std::uint64_t{1} << (8 * n)) - 1;
        std::memcpy(&w, p, 8);
        bad |= flags((w & keep) | (kOnes * ' ' & ~keep));
    }
    return bad == 0;
}

// Whether a tag's text (after its "<") begins with EOR in any letter case.
inline bool starts_with_eor(const char* t) {
    return to_upper_ascii(t[0]) == 'E' && to_upper_ascii(t[1]) == 'O' && to_upper_ascii(t[2]) == 'R';
}

}  // namespace

AdifScanner::AdifScanner(ByteSource& source, RecordSink& sink)
    : in_(source, kBlockBytes, kLookahead), sink_(sink) {
    // Names of one column share its slot, so the last of them in a record
    // wins, as a repeated tag does. The sink swaps the contents of values_,
    // never the object, so the pointers stay good.
    for (std::size_t code = 0; code < kFieldNameCodes.size(); ++code) {
        const int column = kFieldNameCodes[code].column;
        SlotTarget& t = slot_targets_[code];
        if (column < 0) {
            t.text = &values_.submode;
            t.length = &unused_length_;
            continue;
        }
        const auto i = static_cast<std::size_t>(column);
        const std::uint32_t bit = std::uint32_t{1} << i;
        t.text = &values_.slots[i];
        t.length = &values_.declared_length[i];
        t.keep_app = ~bit;
        t.set_app = kFieldNameCodes[code].kind == NameKind::App ? bit : 0;
    }
}

void AdifScanner::read_all() {
    try {
        if (!started_) start();
        for (;;) {
            if (in_.available() == 0 && !in_.refill()) {
                if (phase_ == Phase::Header && !stats_.read_again_as_records) {
                    read_again_as_records();
                    continue;
                }
                stats_.unfinished_fields = phase_ == Phase::Header ? 0 : fields_in_record_;
                stats_.bytes = in_.taken();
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
        stats_.bytes = in_.taken();
        throw;
    }
}

// A byte order mark is no part of the text; after it, a first byte "<" means
// the file has no header.
void AdifScanner::start() {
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

void AdifScanner::skip_byte_order_mark() {
    in_.ensure_ahead(3);
    if (in_.available() >= 3 && std::memcmp(in_.base() + in_.pos(), "\xEF\xBB\xBF", 3) == 0) in_.advance(3);
}

// The header never ended, or held a record end: hand-edited files and some
// programs' files start with a blank or a line end and have no header at
// all. Read from the start again, between fields, so their records are
// stored: from the kept bytes while they are all there, else from the source.
void AdifScanner::read_again_as_records() {
    stats_.read_again_as_records = true;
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
void AdifScanner::header_step() {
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
void AdifScanner::header_tag() {
    in_.ensure_ahead(kMaxTagBytes);
    const char* t = in_.base() + in_.pos();
    const TagShape shape = scan_tag(t, in_.available());
    if (shape.well_formed() && shape.digits_size != 0) header_field_seen_ = true;
    if (header_field_seen_ && shape.well_formed() && shape.name_size == 0 && (t[3] | 0x20) == 'r') {
        read_again_as_records();
        return;
    }
    push_header_bytes(t, t + 1);
    in_.advance(1);
}

// Keeps the last four header bytes of [b, e) on top of those already kept.
void AdifScanner::push_header_bytes(const char* b, const char* e) {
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
void AdifScanner::between_step() {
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

// The buffer is at a "<" that opens a tag. A well-formed tag is taken whole
// (with the length flag clear, reading it byte by byte would give the same
// name and digits); anything else goes through tag_step a byte at a time.
// `known` is the shape already scanned there, if any. Callers where the
// expected tag is likely try open_expected_tag first; it is not tried again here.
void AdifScanner::open_tag(const TagShape* known) {
    if (!in_length_) {
        TagShape shape;
        if (known != nullptr) {
            shape = *known;
        } else {
            in_.ensure_ahead(kMaxTagBytes);
            shape = scan_tag(in_.base() + in_.pos(), in_.available());
        }
        if (shape.well_formed()) {
            const char* t = in_.base() + in_.pos();
            const int slot = kFieldNames.find_plain(t + 1, shape.name_size);
            const bool record_end = starts_with_eor(t + 1);
            if (slot >= 0) expect_tag(t, shape.name_size + 2, slot, record_end);
            in_.advance(shape.size);
            close_tag(slot, record_end, t + shape.digits_begin, shape.digits_size);
            return;
        }
    }
    // Only the byte-by-byte reading needs the tag's state.
    phase_ = Phase::Tag;
    tag_size_ = 0;
    tag_colon_ = kTagPrefix;
    length_text_.clear();
    in_.advance(1);
}

// What every closed tag sets up for its value.
inline void AdifScanner::start_value(int slot) {
    phase_ = Phase::Value;
    value_slot_ = slot;
    // An empty slot takes the value as it comes; a slot that holds an
    // earlier value keeps it until this one is stored at the next "<".
    value_.clear();
    target_ = &value_;
    if (slot >= 0) {
        std::string* text = slot_targets_[static_cast<std::size_t>(slot)].text;
        if (text->empty()) target_ = text;
    }
    value_non_ascii_ = false;
    width_decided_ = false;
    value_start_ = in_.offset_of(in_.pos());
    exactness_decided_ = false;
    length_exact_ = false;
}

// The counts of the record's fields, and its end.
inline void AdifScanner::count_field(int slot, bool record_end, bool has_length) {
    // A field with a length counts; a bare tag (an application's marker) does not.
    if (has_length) {
        ++fields_in_record_;
        if (slot >= 0) fields_seen_[static_cast<std::size_t>(slot)] = true;
    }
    if (record_end) end_record();
}

void AdifScanner::end_record() {
    fields_in_record_ = 0;
    fields_seen_.fill(false);
    ++stats_.records;
    sink_.store_record(values_);
    values_.clear();
}

// close_tag for a length of at most nine digits, already read.
inline void AdifScanner::close_tag_with_length(int slot, bool record_end, std::size_t length) {
    start_value(slot);
    limit_ = Limit::Bytes;
    value_limit_ = length;
    value_declared_ = static_cast<std::int64_t>(length);
    width_decided_ = length == 0;
    count_field(slot, record_end, true);
}

// A backup's records name their fields in the same order, so the tag that
// followed the previous one last time is mostly the one here: two word
// compares then stand for the scan of its name and the lookup. Anything else
// (another tag, a type letter, more than nine digits, the end of the block
// near) takes the general way, which comes to the same reading.
bool AdifScanner::open_expected_tag() {
    const ExpectedTag& x = expected_[static_cast<std::size_t>(value_slot_ + 1)];
    if (x.size == 0 || in_.available() < kMaxTagBytes) return false;
    const char* t = in_.base() + in_.pos();
    std::uint64_t w0;
    std::uint64_t w1;
    std::memcpy(&w0, t, 8);
    std::memcpy(&w1, t + 8, 8);
    if ((((w0 ^ x.w0) & x.m0) | ((w1 ^ x.w1) & x.m1)) != 0) return false;
    const auto* s = reinterpret_cast<const Byte*>(t);
    const std::size_t digits_begin = x.size;
    std::size_t i = digits_begin;
    std::size_t length = 0;
    while (i < digits_begin + 9 && is_digit(s[i])) length = length * 10 + static_cast<std::size_t>(s[i++] - '0');
    if (i == digits_begin || s[i] != '>') return false;
    in_.advance(i + 1);
    close_tag_with_length(x.slot, x.record_end, length);
    return true;
}

// The tag at `t`, whose first `size` bytes are "<", a known name and ":", is
// the one to expect after the tag before it.
void AdifScanner::expect_tag(const char* t, std::size_t size, int slot, bool record_end) {
    if (size > 16) return;
    ExpectedTag& x = expected_[static_cast<std::size_t>(value_slot_ + 1)];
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

void AdifScanner::push_tag_byte(char c) {
    if (tag_size_ < kTagPrefix) {
        if (c == ':' && tag_colon_ == kTagPrefix) tag_colon_ = tag_size_;
        tag_prefix_[tag_size_] = c;
    }
    ++tag_size_;
}

void AdifScanner::tag_step() {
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
            close_tag(slot, tag_size_ >= 3 && starts_with_eor(tag_prefix_), length_text_.data(),
                      length_text_.size());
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

// The tag is closed: its value follows. The declared length is read once
// here from its digits; nothing changes them while the value is read.
void AdifScanner::close_tag(int slot, bool record_end, const char* digits, std::size_t n_digits) {
    start_value(slot);
    if (n_digits == 0) {
        limit_ = Limit::None;
        value_declared_ = -1;
    } else {
        const char* d = digits;
        std::size_t n = n_digits;
        while (n != 0 && *d == '0') ++d, --n;
        std::uint64_t v = 0;
        if (n <= 19) {
            for (std::size_t i = 0; i < n; ++i) v = v * 10 + static_cast<unsigned>(d[i] - '0');
        }
        if (n <= 10 && v <= 2147483647U) {
            limit_ = Limit::Bytes;
            value_limit_ = static_cast<std::size_t>(v);
            value_declared_ = static_cast<std::int64_t>(v);
            width_decided_ = v == 0;
        } else {
            constexpr auto kInt64Max = std::numeric_limits<std::int64_t>::max();
            limit_ = Limit::Overflow;
            value_declared_ = (n > 19 || v > static_cast<std::uint64_t>(kInt64Max)) ? kInt64Max
                                                                                   : static_cast<std::int64_t>(v);
            // Kept for the message; a tag taken whole has its digits only in the buffer.
            if (digits != length_text_.data()) length_text_.assign(digits, n_digits);
        }
    }
    count_field(slot, record_end, n_digits != 0);
}


inline void AdifScanner::store_value() {
    if (value_slot_ >= 0) {
        const SlotTarget& t = slot_targets_[static_cast<std::size_t>(value_slot_)];
        if (target_ == &value_) t.text->swap(value_);
        *t.length = value_declared_;
        values_.from_app = (values_.from_app & t.keep_app) | t.set_app;
    }
    value_.clear();
    target_ = &value_;
}

// store_value() once the value's last `n` bytes at `tail` are added: a value
// read in one go goes straight into its slot.
inline void AdifScanner::store_value_ending(const char* tail, std::size_t n) {
    if (value_slot_ < 0) {
        value_.clear();
        target_ = &value_;
        return;
    }
    if (target_->empty()) {
        const SlotTarget& t = slot_targets_[static_cast<std::size_t>(value_slot_)];
        t.text->assign(tail, n);
        *t.length = value_declared_;
        values_.from_app = (values_.from_app & t.keep_app) | t.set_app;
        target_ = &value_;
        return;
    }
    target_->append(tail, n);
    store_value();
}

// A ">" after the value's end drops it: a slot that was filled as the value
// came in was empty before.
void AdifScanner::drop_value() {
    target_->clear();
    target_ = &value_;
}

void AdifScanner::throw_length_overflow() const {
    throw EConvertError("'" + length_text_ + "' is not a valid integer value");
}

// The value has its declared number of bytes: settle once whether its length
// was counted in UTF-8 characters (see utf8.h).
void AdifScanner::value_reached_limit() {
    if (width_decided_) return;
    width_decided_ = true;
    // The usual case, the next field right behind the value, needs no look.
    const bool next_field_follows = in_.available() != 0 && in_.at(in_.pos()) == '<';
    if (!next_field_follows && extend_for_uncounted_line_breaks()) return;
    if (!value_non_ascii_) return;
    in_.ensure_ahead(kUtf8Lookahead);
    BufferAhead from_here(in_, in_.offset_of(in_.pos()));
    value_limit_ += character_count_extension(*target_, from_here);
}

// At a "<" inside a value: when a well-formed tag starts here, stores the
// value and opens the tag. When the declared length turns out to be exact,
// the tag is value text.
bool AdifScanner::open_well_formed_tag() {
    in_.ensure_ahead(kMaxTagBytes);
    const TagShape shape = scan_tag(in_.base() + in_.pos(), in_.available());
    if (!shape.well_formed()) return false;
    if (limit_ == Limit::Bytes && !exactness_decided_) {
        exactness_decided_ = true;
        if (declared_length_is_exact()) return false;
    }
    store_value();
    open_tag(&shape);
    return true;
}

// Only when the value holds an LF and something other than a tag follows it
// is the look ahead worth its cost.
bool AdifScanner::extend_for_uncounted_line_breaks() {
    in_.ensure_ahead(1);
    if (in_.available() == 0 || in_.at(in_.pos()) == '<') return false;
    if (target_->find('\n') == std::string::npos) return false;
    in_.ensure_ahead(kExactLengthLookahead);
    const std::size_t extra = uncounted_line_feed_extension(*target_, ahead(), in_.source_done());
    value_limit_ += extra;
    return extra != 0;
}

// The buffer is at the "<" of a well-formed tag inside the declared length.
// When the length is exact, the value takes every kept byte up to its end,
// and its byte reading is final. A length that swallows a record end must
// leave a record that goes on to an end of its own, as in our own backups;
// a length too long by a record end and what follows it does not.
bool AdifScanner::declared_length_is_exact() {
    const std::uint64_t here = in_.offset_of(in_.pos());
    const std::uint64_t end = value_start_ + static_cast<std::uint64_t>(value_declared_);
    if (end <= here) return false;
    const std::uint64_t span = end - here;
    BufferAhead from_here(in_, here);
    const std::optional<std::size_t> kept = exact_length_capture(from_here, span);
    if (!kept) return false;
    if (swallows_record_end(from_here, span) && !record_goes_on_to_its_end(from_here, span, fields_seen_)) {
        return false;
    }
    value_limit_ = target_->size() + *kept;
    length_exact_ = true;
    width_decided_ = true;
    return true;
}

// Stays here while bytes last and the phase is Value: a tag taken whole at
// the end of one value leads straight into the next.
void AdifScanner::value_step() {
    while (in_.available() != 0 && phase_ == Phase::Value) {
        const auto* base = reinterpret_cast<const Byte*>(in_.base());
        const Byte* p = base + in_.pos();
        const Byte* const e = base + in_.end();

        std::string& value = *target_;
        if (limit_ == Limit::Bytes && value.size() < value_limit_) {
            const std::size_t room = value_limit_ - value.size();
            if (room < static_cast<std::size_t>(e - p) && p[room] == '<' && (width_decided_ || !value_non_ascii_) &&
                plain_ascii(p, room)) {
                // The usual field: the rest of the value is plain text and
                // ends right at the next tag, which leaves value_reached_limit
                // nothing to decide.
                in_.set_pos(static_cast<std::size_t>(p + room - base));
                width_decided_ = true;
                store_value_ending(reinterpret_cast<const char*>(p), room);
                if (!open_expected_tag()) open_tag(nullptr);
                continue;
            }
            // Copy the run of value bytes that needs no decision in one append.
            const Byte* const stop = static_cast<std::size_t>(e - p) > room ? p + room : e;
            const Byte* q = p;
            Byte seen = 0;
            while (q != stop && !kValueStop[*q]) seen |= *q++;
            if (q != p) {
                const auto n = static_cast<std::size_t>(q - p);
                value_non_ascii_ |= (seen & 0x80) != 0;
                in_.set_pos(static_cast<std::size_t>(q - base));
                if (n == room && q != e && *q == '<' && (width_decided_ || !value_non_ascii_)) {
                    // The usual field: the value ends right at the next tag,
                    // which leaves value_reached_limit nothing to decide.
                    width_decided_ = true;
                    store_value_ending(reinterpret_cast<const char*>(p), n);
                    if (!open_expected_tag()) open_tag(nullptr);
                    continue;
                }
                value.append(reinterpret_cast<const char*>(p), n);
                if (value.size() == value_limit_) value_reached_limit();
                continue;
            }
            if (*q != '<') {  // a control byte the value leaves out
                in_.advance(1);
                continue;
            }
            // Inside the declared length a "<" opens a tag only if a
            // well-formed one starts here; otherwise it is part of the value.
            if (!length_exact_ && open_well_formed_tag()) continue;
            value.push_back('<');
            in_.advance(1);
            if (value.size() == value_limit_) value_reached_limit();
            continue;
        }

        if (limit_ == Limit::Overflow) {
            // Every byte a value would capture is tested against the length,
            // which cannot be converted; only a well-formed tag comes first.
            while (p != e && is_dropped_in_value(*p)) ++p;
            in_.set_pos(static_cast<std::size_t>(p - base));
            if (p == e) return;
            if (*p == '<' && open_well_formed_tag()) continue;
            throw_length_overflow();
        }

        // The value is complete (or had no length): everything up to the
        // next "<" is dropped, and a ">" on the way drops the value too.
        while (p != e && *p != '<' && *p != '>') ++p;
        in_.set_pos(static_cast<std::size_t>(p - base));
        if (p == e) return;
        if (*p == '<') {
            store_value();
            if (!open_expected_tag()) open_tag(nullptr);
        } else {
            in_.advance(1);
            drop_value();
            in_length_ = false;
            phase_ = Phase::Between;
        }
    }
}

}  // namespace qso::adif
