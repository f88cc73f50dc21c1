#include "restore/adif_reader.h"

#include <array>
#include <cstring>
#include <limits>

#include "common/errors.h"
#include "common/text.h"
#include "restore/utf8.h"

namespace qso {
namespace {

// Large blocks keep the source calls rare; the extra room behind a block lets
// the lookahead (a tag, or a UTF-8 decision) see past its end.
constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
constexpr std::size_t kBufferBytes = kBlockBytes + adif::kUtf8Lookahead;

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

// Field names are matched case-insensitively by packing the lower-cased name
// into two words and probing a small open-addressed table.
class FieldNameTable {
public:
    static constexpr std::size_t kMaxName = 16;

    FieldNameTable() {
        for (const Field& f : kFields) {
            Entry e = key(f.tag.data(), f.tag.size());
            e.slot = static_cast<std::int8_t>(position(f.column));
            std::size_t i = e.hash();
            while (entries_[i].size != 0) i = (i + 1) % kEntries;
            entries_[i] = e;
        }
    }

    // The column position of the field named `name`, or -1.
    int find(const char* name, std::size_t size) const {
        if (size == 0 || size > kMaxName) return -1;
        const Entry k = key(name, size);
        for (std::size_t i = k.hash();; i = (i + 1) % kEntries) {
            const Entry& e = entries_[i];
            if (e.size == 0) return -1;
            if (e.size == k.size && e.w0 == k.w0 && e.w1 == k.w1) return e.slot;
        }
    }

private:
    static constexpr std::size_t kEntries = 64;  // a power of two, well above 22
    struct Entry {
        std::uint64_t w0 = 0, w1 = 0;
        std::uint8_t size = 0;
        std::int8_t slot = -1;
        std::size_t hash() const {
            return static_cast<std::size_t>(((w0 ^ (w1 * 0xff51afd7ed558ccdULL) ^ size) *
                                             0x9e3779b97f4a7c15ULL) >> 58);
        }
    };
    static Entry key(const char* s, std::size_t n) {
        char lower[kMaxName] = {};
        for (std::size_t i = 0; i < n; ++i) lower[i] = to_lower_ascii(s[i]);
        Entry e;
        std::memcpy(&e.w0, lower, 8);
        std::memcpy(&e.w1, lower + 8, 8);
        e.size = static_cast<std::uint8_t>(n);
        return e;
    }
    std::array<Entry, kEntries> entries_{};
};

const FieldNameTable& field_names() {
    static const FieldNameTable table;
    return table;
}

// Whether a tag's text (after its "<") begins with EOR in any letter case.
bool starts_with_eor(const char* t) {
    return to_upper_ascii(t[0]) == 'E' && to_upper_ascii(t[1]) == 'O' && to_upper_ascii(t[2]) == 'R';
}

}  // namespace

AdifReader::AdifReader(ByteSource& source, RecordSink& sink)
    : source_(source), sink_(sink), buf_(new char[kBufferBytes]), capacity_(kBufferBytes) {
    field_names();
}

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
        if (pos_ == end_ && !refill()) return;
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
    ensure_ahead(3);
    if (end_ - pos_ >= 3 && std::memcmp(buf_.get() + pos_, "\xEF\xBB\xBF", 3) == 0) pos_ += 3;
    if (pos_ == end_ && !refill()) return;
    if (buf_[pos_] == '<') {
        open_tag(nullptr);
    } else {
        phase_ = Phase::Header;
    }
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
            const int slot = field_names().find(t + 1, shape.name_size);
            const bool record_end = starts_with_eor(t + 1);
            length_text_.assign(t + shape.digits_begin, shape.digits_size);
            pos_ += shape.size;
            close_tag(slot, record_end);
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
            const int slot = tag_colon_ < kTagPrefix ? field_names().find(tag_prefix_, tag_colon_) : -1;
            close_tag(slot, tag_size_ >= 3 && starts_with_eor(tag_prefix_));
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
// here; nothing changes the digits while the value is read.
void AdifReader::close_tag(int slot, bool record_end) {
    phase_ = Phase::Value;
    value_slot_ = slot;
    value_.clear();
    width_decided_ = false;
    if (length_text_.empty()) {
        limit_ = Limit::None;
        value_declared_ = -1;
    } else {
        std::size_t first = length_text_.find_first_not_of('0');
        if (first == std::string::npos) first = length_text_.size();
        const std::size_t significant = length_text_.size() - first;
        std::uint64_t n = 0;
        if (significant <= 19) {
            for (std::size_t i = first; i < length_text_.size(); ++i) n = n * 10 + static_cast<unsigned>(length_text_[i] - '0');
        }
        constexpr auto kInt64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        value_declared_ = (significant > 19 || n > kInt64Max) ? std::numeric_limits<std::int64_t>::max()
                                                               : static_cast<std::int64_t>(n);
        if (significant > 10 || n > 2147483647U) {
            limit_ = Limit::Overflow;
        } else {
            limit_ = Limit::Bytes;
            value_limit_ = static_cast<std::size_t>(n);
            width_decided_ = n == 0;
        }
    }
    if (record_end) {
        ++stats_.records;
        sink_.store_record(values_);
        values_.clear();
    }
}

void AdifReader::store_value() {
    if (value_slot_ >= 0) {
        const auto i = static_cast<std::size_t>(value_slot_);
        values_.slots[i].swap(value_);
        values_.declared_length[i] = value_declared_;
    }
    value_.clear();
}

void AdifReader::throw_length_overflow() const {
    throw EConvertError("'" + length_text_ + "' is not a valid integer value");
}

// The value has its declared number of bytes: settle once whether its length
// was counted in UTF-8 characters (see utf8.h).
void AdifReader::value_reached_limit() {
    if (width_decided_) return;
    width_decided_ = true;
    if (!adif::has_non_ascii(value_)) return;
    ensure_ahead(adif::kUtf8Lookahead);
    value_limit_ += adif::utf8_extension(value_, std::string_view(buf_.get() + pos_, end_ - pos_), source_done_);
}

void AdifReader::value_step() {
    const auto* base = reinterpret_cast<const Byte*>(buf_.get());
    const Byte* p = base + pos_;
    const Byte* const e = base + end_;

    if (limit_ == Limit::Bytes && value_.size() < value_limit_) {
        // Copy the run of value bytes that needs no decision in one append.
        const std::size_t room = value_limit_ - value_.size();
        const Byte* const stop = static_cast<std::size_t>(e - p) > room ? p + room : e;
        const Byte* q = p;
        while (q != stop && !kValueStop[*q]) ++q;
        if (q != p) {
            value_.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p));
            pos_ = static_cast<std::size_t>(q - base);
            if (value_.size() == value_limit_) value_reached_limit();
            return;
        }
        if (*q != '<') {  // a control byte the value leaves out
            ++pos_;
            return;
        }
        // Inside the declared length a "<" opens a tag only if a well-formed
        // one starts here; otherwise it is part of the value.
        ensure_ahead(adif::kMaxTagBytes);
        const adif::TagShape shape = adif::scan_tag(buf_.get() + pos_, end_ - pos_);
        if (shape.well_formed()) {
            store_value();
            open_tag(&shape);
            return;
        }
        value_.push_back('<');
        ++pos_;
        if (value_.size() == value_limit_) value_reached_limit();
        return;
    }

    if (limit_ == Limit::Overflow) {
        // Every byte that a value would capture is tested against the length,
        // which cannot be converted; only a well-formed tag comes first.
        while (p != e && adif::is_dropped_in_value(*p)) ++p;
        pos_ = static_cast<std::size_t>(p - base);
        if (p == e) return;
        if (*p == '<') {
            ensure_ahead(adif::kMaxTagBytes);
            const adif::TagShape shape = adif::scan_tag(buf_.get() + pos_, end_ - pos_);
            if (shape.well_formed()) {
                store_value();
                open_tag(&shape);
                return;
            }
        }
        throw_length_overflow();
    }

    // The value is complete (or had no length): everything up to the next
    // "<" is dropped, and a ">" on the way drops the value too.
    while (p != e && *p != '<' && *p != '>') ++p;
    pos_ = static_cast<std::size_t>(p - base);
    if (p == e) return;
    if (*p == '<') {
        store_value();
        open_tag(nullptr);
    } else {
        ++pos_;
        value_.clear();
        in_length_ = false;
        phase_ = Phase::Between;
    }
}

}  // namespace qso
