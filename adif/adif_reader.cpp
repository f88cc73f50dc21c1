#include "adif/adif_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "common/errors.h"
#include "common/text.h"
#include "adif/utf8.h"

namespace qso {
namespace {

// Large blocks keep the source calls rare; the extra room behind a block lets
// the lookahead (a tag, a UTF-8 decision, or whether a length is exact) see
// past its end.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
constexpr std::size_t kLookahead = std::max(adif::kUtf8Lookahead, adif::kExactLengthLookahead);
constexpr std::size_t kBufferBytes = kBlockBytes + kLookahead;
// Zeroed bytes behind the buffer, so that a name can be loaded as whole words
// even when it ends the data read so far.
constexpr std::size_t kBufferPadding = 16;

using Byte = unsigned char;

// Bytes that end a run of value bytes copied in one go: "<" needs a decision,
// a dropped control byte must be left out.
constexpr std::array<bool, 256> make_value_stops() {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = adif::is_dropped_in_value(static_cast<Byte>(c));
    t['<'] = true;
    return t;
}
constexpr std::array<bool, 256> kValueStop = make_value_stops();

// Field names are compared as two words holding the name's bytes with bit
// 0x20 set in each: that lower-cases the letters, keeps the digits and turns
// "_" into 0x7F, so it tells apart every name made of letters, digits and
// underscores, which is all a field name of ours is made of.
static_assert(std::endian::native == std::endian::little, "name keys take the first bytes as the low ones");

class FieldNameTable {
public:
    constexpr FieldNameTable() {
        for (const Field& f : kFields) {
            Entry e{};
            for (std::size_t i = 0; i < f.tag.size(); ++i) {
                const std::uint64_t b = static_cast<Byte>(f.tag[i]) | 0x20U;
                if (i < 8) {
                    e.w0 |= b << (8 * i);
                } else {
                    e.w1 |= b << (8 * (i - 8));
                }
            }
            e.size = static_cast<std::uint8_t>(f.tag.size());
            e.slot = static_cast<std::int8_t>(position(f.column));
            std::size_t i = e.hash();
            while (entries_[i].size != 0) i = (i + 1) % kEntries;
            entries_[i] = e;
            if (f.tag.size() > longest_) longest_ = f.tag.size();
        }
    }

    // The column position of the field named by the `size` bytes at `name`,
    // all of them letters, digits or "_"; -1 when it is none of ours. Reads
    // 16 bytes at `name` whatever `size` is.
    int find_plain(const char* name, std::size_t size) const {
        if (size == 0 || size > longest_) return -1;
        constexpr std::uint64_t kFold = 0x2020202020202020ULL;
        Entry k{};
        std::memcpy(&k.w0, name, 8);
        std::memcpy(&k.w1, name + 8, 8);
        k.w0 = (k.w0 | kFold) & low_bytes(size);
        k.w1 = size > 8 ? (k.w1 | kFold) & low_bytes(size - 8) : 0;
        for (std::size_t i = k.hash();; i = (i + 1) % kEntries) {
            const Entry& e = entries_[i];
            if (e.size == 0) return -1;
            if (e.w0 == k.w0 && e.w1 == k.w1 && e.size == size) return e.slot;
        }
    }

    // The same for a name of any bytes.
    int find_any(const char* name, std::size_t size) const {
        for (std::size_t i = 0; i < size; ++i) {
            if (!adif::kNameChar[static_cast<Byte>(name[i])]) return -1;
        }
        return find_plain(name, size);
    }

private:
    static constexpr std::size_t kEntries = 64;  // a power of two, well above 22
    struct Entry {
        std::uint64_t w0 = 0, w1 = 0;
        std::uint8_t size = 0;
        std::int8_t slot = -1;
        constexpr std::size_t hash() const {
            return static_cast<std::size_t>(((w0 * 0x9e3779b97f4a7c15ULL) ^ (w1 * 0xff51afd7ed558ccdULL)) >> 58);
        }
    };
    static constexpr std::uint64_t low_bytes(std::size_t n) {
        return n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
    }
    std::array<Entry, kEntries> entries_{};
    std::size_t longest_ = 0;
};

constexpr FieldNameTable kFieldNames;

// Whether a tag's text (after its "<") begins with EOR in any letter case.
inline bool starts_with_eor(const char* t) {
    return to_upper_ascii(t[0]) == 'E' && to_upper_ascii(t[1]) == 'O' && to_upper_ascii(t[2]) == 'R';
}

}  // namespace

AdifReader::AdifReader(ByteSource& source, RecordSink& sink)
    : source_(source), sink_(sink), buf_(std::make_unique<char[]>(kBufferBytes + kBufferPadding)), capacity_(kBufferBytes) {}

// Starts a new block once the current one is used up.
bool AdifReader::refill() {
    if (source_done_) return false;
    pos_ = end_ = 0;
    const std::size_t n = source_.read(buf_.get(), capacity_);
    if (n == 0) {
        source_done_ = true;
        return false;
    }
    end_ = n;
    stats_.bytes += n;
    return true;
}

// Makes at least `n` bytes from pos_ on readable, unless the source ends first.
void AdifReader::ensure_ahead(std::size_t n) {
    if (end_ - pos_ >= n || source_done_) return;
    if (pos_ != 0) {
        std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    while (end_ < n) {
        const std::size_t got = source_.read(buf_.get() + end_, capacity_ - end_);
        if (got == 0) {
            source_done_ = true;
            return;
        }
        end_ += got;
        stats_.bytes += got;
    }
}

void AdifReader::read_all() {
    if (!started_) start();
    for (;;) {
        if (pos_ == end_ && !refill()) {
            if (phase_ == Phase::Header && !stats_.read_again_as_records && source_.rewind()) {
                read_again_as_records();
                continue;
            }
            stats_.unfinished_fields = phase_ == Phase::Header ? 0 : fields_in_record_;
            return;
        }
        switch (phase_) {
            case Phase::Header: header_step(); break;
            case Phase::Between: between_step(); break;
            case Phase::Tag: tag_step(); break;
            case Phase::Value: value_step(); break;
        }
    }
}

// A byte order mark is no part of the text; after it, a first byte "<" means
// the file has no header.
void AdifReader::start() {
    started_ = true;
    skip_byte_order_mark();
    if (pos_ == end_ && !refill()) return;
    if (buf_[pos_] == '<') {
        open_tag(nullptr);
    } else {
        phase_ = Phase::Header;
    }
}

void AdifReader::skip_byte_order_mark() {
    ensure_ahead(3);
    if (end_ - pos_ >= 3 && std::memcmp(buf_.get() + pos_, "\xEF\xBB\xBF", 3) == 0) pos_ += 3;
}

// The header never ended: hand-edited files and some programs' files start
// with a blank or a line end and have no header at all. Read from the start
// again, between fields, so their records are stored.
void AdifReader::read_again_as_records() {
    stats_.read_again_as_records = true;
    stats_.bytes = 0;
    pos_ = end_ = 0;
    source_done_ = false;
    std::memset(header_tail_, 0, sizeof header_tail_);
    in_length_ = false;
    skip_byte_order_mark();
    phase_ = Phase::Between;
}

// Header bytes only matter at a ">", where the header ends if the bytes read
// so far (":" left out) end with "<EOH>". So jump from ">" to ">". The ":"
// of a header field would set the length flag, but only a ">" leaves the
// header, and it clears the flag again.
void AdifReader::header_step() {
    const char* p = buf_.get() + pos_;
    const char* e = buf_.get() + end_;
    const auto* gt = static_cast<const char*>(std::memchr(p, '>', static_cast<std::size_t>(e - p)));
    if (gt == nullptr) {
        push_header_bytes(p, e);
        pos_ = end_;
        return;
    }
    push_header_bytes(p, gt);
    const bool eoh = std::memcmp(header_tail_, "<EOH", 4) == 0;
    push_header_bytes(gt, gt + 1);
    pos_ = static_cast<std::size_t>(gt - buf_.get()) + 1;
    in_length_ = false;
    if (eoh) phase_ = Phase::Between;
}

// Keeps the last four header bytes of [b, e) on top of those already kept.
void AdifReader::push_header_bytes(const char* b, const char* e) {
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
void AdifReader::between_step() {
    const auto* base = reinterpret_cast<const Byte*>(buf_.get());
    for (const Byte* p = base + pos_; p != base + end_; ++p) {
        if (*p == ':') {
            in_length_ = true;
        } else if (*p == '>') {
            in_length_ = false;
        } else if (*p == '<') {
            pos_ = static_cast<std::size_t>(p - base);
            open_tag(nullptr);
            return;
        }
    }
    pos_ = end_;
}

// pos_ is at a "<" that opens a tag. A well-formed tag is taken whole (with
// the length flag clear, reading it byte by byte would give the same name
// and digits); anything else goes through tag_step a byte at a time.
// `known` is the shape already scanned at pos_, if any.
void AdifReader::open_tag(const adif::TagShape* known) {
    phase_ = Phase::Tag;
    tag_size_ = 0;
    tag_colon_ = kTagPrefix;
    length_text_.clear();
    if (!in_length_) {
        adif::TagShape shape;
        if (known != nullptr) {
            shape = *known;
        } else {
            ensure_ahead(adif::kMaxTagBytes);
            shape = adif::scan_tag(buf_.get() + pos_, end_ - pos_);
        }
        if (shape.well_formed()) {
            const char* t = buf_.get() + pos_;
            pos_ += shape.size;
            close_tag(kFieldNames.find_plain(t + 1, shape.name_size), starts_with_eor(t + 1),
                      t + shape.digits_begin, shape.digits_size);
            return;
        }
    }
    ++pos_;
}

void AdifReader::push_tag_byte(char c) {
    if (tag_size_ < kTagPrefix) {
        if (c == ':' && tag_colon_ == kTagPrefix) tag_colon_ = tag_size_;
        tag_prefix_[tag_size_] = c;
    }
    ++tag_size_;
}

void AdifReader::tag_step() {
    const char* base = buf_.get();
    for (const char* p = base + pos_; p != base + end_; ++p) {
        const char c = *p;
        if (c == '<') {
            pos_ = static_cast<std::size_t>(p - base);
            open_tag(nullptr);
            return;
        }
        if (c == '>') {
            pos_ = static_cast<std::size_t>(p - base) + 1;
            in_length_ = false;
            // The name is what lies between "<" and the first ":".
            const int slot = tag_colon_ < kTagPrefix ? kFieldNames.find_any(tag_prefix_, tag_colon_) : -1;
            close_tag(slot, tag_size_ >= 3 && starts_with_eor(tag_prefix_), length_text_.data(),
                      length_text_.size());
            return;
        }
        if (c == ':') {
            in_length_ = true;
        } else if (in_length_ && adif::is_digit(static_cast<Byte>(c))) {
            length_text_.push_back(c);
        }
        push_tag_byte(c);
    }
    pos_ = end_;
}

// The tag is closed: its value follows. The declared length is read once
// here from its digits; nothing changes them while the value is read.
void AdifReader::close_tag(int slot, bool record_end, const char* digits, std::size_t n_digits) {
    phase_ = Phase::Value;
    value_slot_ = slot;
    // An empty slot takes the value as it comes; a slot that holds an
    // earlier value keeps it until this one is stored at the next "<".
    value_.clear();
    target_ = &value_;
    if (slot >= 0 && values_.slots[static_cast<std::size_t>(slot)].empty()) {
        target_ = &values_.slots[static_cast<std::size_t>(slot)];
    }
    value_non_ascii_ = false;
    width_decided_ = false;
    value_start_ = offset_of(pos_);
    exactness_decided_ = false;
    length_exact_ = false;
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
    // A field with a length counts; a bare tag (an application's marker) does not.
    if (n_digits != 0) ++fields_in_record_;
    if (record_end) {
        fields_in_record_ = 0;
        ++stats_.records;
        sink_.store_record(values_);
        values_.clear();
    }
}

void AdifReader::store_value() {
    if (value_slot_ >= 0) {
        const auto i = static_cast<std::size_t>(value_slot_);
        if (target_ == &value_) values_.slots[i].swap(value_);
        values_.declared_length[i] = value_declared_;
    }
    value_.clear();
    target_ = &value_;
}

// A ">" after the value's end drops it: a slot that was filled as the value
// came in was empty before.
void AdifReader::drop_value() {
    target_->clear();
    target_ = &value_;
}

void AdifReader::throw_length_overflow() const {
    throw EConvertError("'" + length_text_ + "' is not a valid integer value");
}

// The value has its declared number of bytes: settle once whether its length
// was counted in UTF-8 characters (see utf8.h).
void AdifReader::value_reached_limit() {
    if (width_decided_) return;
    width_decided_ = true;
    // The usual case, the next field right behind the value, needs no look.
    const bool next_field_follows = pos_ != end_ && buf_[pos_] == '<';
    if (!next_field_follows && extend_for_uncounted_line_breaks()) return;
    if (!value_non_ascii_) return;
    ensure_ahead(adif::kUtf8Lookahead);
    value_limit_ += adif::utf8_extension(*target_, std::string_view(buf_.get() + pos_, end_ - pos_), source_done_);
}

// At a "<" inside a value: when a well-formed tag starts here, stores the
// value and opens the tag. When the declared length turns out to be exact,
// the tag is value text.
bool AdifReader::open_well_formed_tag() {
    ensure_ahead(adif::kMaxTagBytes);
    const adif::TagShape shape = adif::scan_tag(buf_.get() + pos_, end_ - pos_);
    if (!shape.well_formed()) return false;
    if (limit_ == Limit::Bytes && !exactness_decided_) {
        exactness_decided_ = true;
        if (declared_length_is_exact()) return false;
    }
    store_value();
    open_tag(&shape);
    return true;
}

// Whether a value's text ends `at` bytes into the `avail` bytes at `b` (the
// rest of the file when that is fewer than `at` + 2 * kMaxTagBytes): only
// blanks, line ends and dropped bytes, at most kMaxTagBytes of them, come
// before a well-formed tag or the end of the file.
bool AdifReader::text_ends_at(const unsigned char* b, std::size_t avail, std::size_t at) const {
    std::size_t i = at;
    const std::size_t blanks_end = std::min(avail, at + adif::kMaxTagBytes);
    while (i < blanks_end && (b[i] == ' ' || b[i] == '\r' || b[i] == '\n' || adif::is_dropped_in_value(b[i]))) ++i;
    if (i == avail) return source_done_;
    return b[i] == '<' && adif::scan_tag(reinterpret_cast<const char*>(b + i), avail - i).well_formed();
}

// Files written by the toolkit's first versions stored every LF of a value
// as CR LF but, outside the address, counted it once: such a value goes on
// past its declared length by as many bytes as it holds LFs. That longer
// reading is taken only when the declared length does not end at the text's
// end and the longer one does, within kExactLengthWindow bytes and without
// running over a well-formed tag.
bool AdifReader::extend_for_uncounted_line_breaks() {
    ensure_ahead(1);
    if (pos_ == end_ || buf_[pos_] == '<') return false;
    const std::string& value = *target_;
    auto owed = static_cast<std::size_t>(std::count(value.begin(), value.end(), '\n'));
    if (owed == 0) return false;
    ensure_ahead(adif::kExactLengthLookahead);
    const auto* b = reinterpret_cast<const Byte*>(buf_.get() + pos_);
    const std::size_t avail = end_ - pos_;
    if (text_ends_at(b, avail, 0)) return false;
    std::size_t i = 0, kept = 0;
    while (owed > 0) {
        if (i == avail || i == adif::kExactLengthWindow) return false;
        const Byte c = b[i];
        if (c == '<' && adif::scan_tag(reinterpret_cast<const char*>(b + i), avail - i).well_formed()) return false;
        ++i;
        if (adif::is_dropped_in_value(c)) continue;
        ++kept;
        --owed;
        if (c == '\n') ++owed;
    }
    if (!text_ends_at(b, avail, i)) return false;
    value_limit_ += kept;
    return true;
}

// pos_ is at the "<" of a well-formed tag inside the declared length. The
// length counts the value's bytes in the file; it is exact when, after that
// many bytes from the value's start, only blanks and line ends come before a
// well-formed tag or the end of the file. Then the value takes every kept
// byte up to there, and its byte reading is final.
bool AdifReader::declared_length_is_exact() {
    const std::uint64_t here = offset_of(pos_);
    const std::uint64_t end = value_start_ + static_cast<std::uint64_t>(value_declared_);
    if (end <= here || end - here > adif::kExactLengthWindow) return false;
    const auto span = static_cast<std::size_t>(end - here);
    ensure_ahead(span + 2 * adif::kMaxTagBytes);
    const auto* b = reinterpret_cast<const Byte*>(buf_.get() + pos_);
    const std::size_t avail = end_ - pos_;
    if (avail < span) return false;  // the file ends inside the length
    if (!text_ends_at(b, avail, span)) return false;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < span; ++k) kept += adif::is_dropped_in_value(b[k]) ? 0 : 1;
    value_limit_ = target_->size() + kept;
    length_exact_ = true;
    width_decided_ = true;
    return true;
}

// Stays here while bytes last and the phase is Value: a tag taken whole at
// the end of one value leads straight into the next.
void AdifReader::value_step() {
    while (pos_ != end_ && phase_ == Phase::Value) {
        const auto* base = reinterpret_cast<const Byte*>(buf_.get());
        const Byte* p = base + pos_;
        const Byte* const e = base + end_;

        std::string& value = *target_;
        if (limit_ == Limit::Bytes && value.size() < value_limit_) {
            // Copy the run of value bytes that needs no decision in one append.
            const std::size_t room = value_limit_ - value.size();
            const Byte* const stop = static_cast<std::size_t>(e - p) > room ? p + room : e;
            const Byte* q = p;
            Byte seen = 0;
            while (q != stop && !kValueStop[*q]) seen |= *q++;
            if (q != p) {
                value.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p));
                value_non_ascii_ |= (seen & 0x80) != 0;
                pos_ = static_cast<std::size_t>(q - base);
                if (value.size() == value_limit_) value_reached_limit();
                continue;
            }
            if (*q != '<') {  // a control byte the value leaves out
                ++pos_;
                continue;
            }
            // Inside the declared length a "<" opens a tag only if a
            // well-formed one starts here; otherwise it is part of the value.
            if (!length_exact_ && open_well_formed_tag()) continue;
            value.push_back('<');
            ++pos_;
            if (value.size() == value_limit_) value_reached_limit();
            continue;
        }

        if (limit_ == Limit::Overflow) {
            // Every byte a value would capture is tested against the length,
            // which cannot be converted; only a well-formed tag comes first.
            while (p != e && adif::is_dropped_in_value(*p)) ++p;
            pos_ = static_cast<std::size_t>(p - base);
            if (p == e) return;
            if (*p == '<' && open_well_formed_tag()) continue;
            throw_length_overflow();
        }

        // The value is complete (or had no length): everything up to the
        // next "<" is dropped, and a ">" on the way drops the value too.
        while (p != e && *p != '<' && *p != '>') ++p;
        pos_ = static_cast<std::size_t>(p - base);
        if (p == e) return;
        if (*p == '<') {
            store_value();
            open_tag(nullptr);
        } else {
            ++pos_;
            drop_value();
            in_length_ = false;
            phase_ = Phase::Between;
        }
    }
}

}  // namespace qso
