// The second half of the reading: what the tag lexer (tag_lexer.h) finds
// becomes values in their slots and records handed to the sink.
//
// The lexer tells it where a field begins (which slot, which declared
// length), hands it the value's bytes in runs, and says when the value ends
// (stored at the next tag, dropped at a ">" after it) and where a record
// ends. The assembler keeps what a value may still take:
// - the declared length, read once when the tag closes, and its overflow
//   beyond 2147483647 (the first byte tested against it throws);
// - whether tag text inside the length is value text because the length is
//   exact, counted in bytes or in UTF-8 characters (length_repair.h);
// - a length that counted each LF once or counted UTF-8 characters, decided
//   when the value has its declared number of bytes (length_repair.h, utf8.h);
// - the counts of ReaderStats.
// The decisions that must look ahead get the lexer's buffer from the lexer.
//
// Values are built in strings that keep their storage from one value and one
// record to the next; an empty slot takes its value directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "adif/captured_values.h"
#include "adif/field_name_table.h"
#include "adif/length_repair.h"
#include "adif/lookahead_buffer.h"
#include "adif/record_sink.h"

namespace qso::adif {

class ValueAssembler {
public:
    // What bounds the value being read.
    enum class Limit : std::uint8_t {
        None,      // no length digits: nothing is captured
        Bytes,     // limit() captured bytes
        Overflow,  // digits beyond 2147483647: the first length test throws
    };

    explicit ValueAssembler(RecordSink& sink);
    ValueAssembler(const ValueAssembler&) = delete;
    ValueAssembler& operator=(const ValueAssembler&) = delete;

    // --- fields and records

    // A tag of name code `slot` (-1: none of ours) closed with a length of
    // at most nine digits; its value starts at file offset `start`.
    void open_field(int slot, bool record_end, std::size_t length, std::uint64_t start);
    // The same for a tag with any digits (none, or too many for the range).
    // `other_name`: the name of a field with no slot (-1) as the tag writes
    // it, when the tag has one; empty for tags that are no field (the record
    // end, the header end, a tag without ":").
    void open_field(int slot, bool record_end, const char* digits, std::size_t n_digits, std::uint64_t start,
                    std::string_view other_name = {});
    // The tag that ends a header (<EOH>) has closed: before the first record
    // end, the fields before it were the header's, not a record's.
    void header_end_tag();
    // Whether fields with no slot are collected for the sink (until the sink
    // shows that it ignores them).
    bool reports_other_fields() const { return report_others_; }
    // A plain end-of-record tag (no length) closed; what follows it is its
    // value, which captures nothing.
    [[gnu::always_inline]] inline void open_record_end(std::uint64_t start);
    // The name code of the field whose value is being read (-1: none).
    int slot() const { return value_slot_; }

    // --- the value's bytes

    Limit limit() const { return limit_; }
    // Bytes the value may still capture (Limit::Bytes only).
    std::size_t room() const { return value_limit_ - target_->size(); }
    bool has_room() const { return limit_ == Limit::Bytes && target_->size() < value_limit_; }
    // Whether the byte length already stands (no UTF-8 reading to decide).
    bool width_decided() const { return width_decided_; }
    bool non_ascii() const { return value_non_ascii_; }
    // Whether tag text inside the length has been found to be value text.
    bool length_exact() const { return length_exact_; }

    // Appends `n` captured bytes (`high`: some of them are 128 or above).
    // When the value is then full, decides how far it really reaches,
    // looking ahead from the buffer's position.
    void append(const char* p, std::size_t n, bool high, LookaheadBuffer& in) {
        value_non_ascii_ |= high;
        target_->append(p, n);
        if (target_->size() == value_limit_) reached_limit(in);
    }
    // The last `n` bytes of a value that ends right at the next tag, which
    // leaves nothing to decide; the value is stored.
    [[gnu::always_inline]] inline void append_last_and_store(const char* p, std::size_t n);

    // The buffer is at the "<" of a well-formed tag inside the declared
    // length (asked once per value): whether the length is exact, so that
    // the tag and everything to the length's end is value text.
    bool tag_is_value_text(LookaheadBuffer& in);

    // At the "<" that follows the value: it goes into its slot.
    [[gnu::always_inline]] inline void store();
    // At a ">" after the value's end: it goes nowhere.
    void drop();
    [[noreturn]] void throw_length_overflow() const;

    // --- the end of the input

    void input_read_again() { stats_.read_again_as_records = true; }
    // The input ended with `bytes` taken from the source; `in_header`: the
    // reading never left the header.
    void input_ended(std::uint64_t bytes, bool in_header) {
        stats_.unfinished_fields = in_header ? 0 : fields_in_record_;
        stats_.bytes = bytes;
    }
    void input_failed(std::uint64_t bytes) { stats_.bytes = bytes; }
    const ReaderStats& stats() const { return stats_; }
    // Bytes looked at ahead by the decisions whether a length is exact (its
    // end, the record ends it takes in, the record after it, the bytes it
    // captures), since the start.
    std::uint64_t looked_ahead() const { return looked_ahead_ + record_ends_.looked(); }

private:
    void start_value(int slot, std::uint64_t start);
    void count_field(int slot, bool record_end, bool has_length);
    void end_record();
    void reached_limit(LookaheadBuffer& in);
    void keep_other_field();
    void hand_over_other_fields();
    bool extend_for_uncounted_line_breaks(LookaheadBuffer& in);
    bool take_character_reading_over_tags(LookaheadBuffer& in, std::uint64_t here, bool only_over_tags);
    std::uint64_t look_allowance(std::uint64_t here) const;
    bool length_ends_at_text_end_within(LookaheadBuffer& in, std::uint64_t here, std::uint64_t span);
    bool record_may_end_within(LookaheadBuffer& in, std::uint64_t here, std::uint64_t span);

    RecordSink& sink_;
    ReaderStats stats_;
    CapturedValues values_;

    std::string value_;
    std::string* target_ = &value_;  // where the value's bytes go: value_ or its (empty) slot
    bool value_non_ascii_ = false;
    int value_slot_ = -1;
    std::int64_t value_declared_ = -1;
    Limit limit_ = Limit::None;
    std::size_t value_limit_ = 0;
    bool width_decided_ = false;      // the UTF-8 reading of this value is settled
    std::uint64_t value_start_ = 0;   // file offset of the value's first byte
    bool exactness_decided_ = false;  // whether the declared length is exact
    bool length_exact_ = false;       // tag text inside the length is value text
    std::string length_text_;         // the digits of a length beyond the range, for the message
    std::uint64_t character_walks_ = 0;  // bytes read ahead for character readings over tag text
    std::uint64_t looked_ahead_ = 0;     // bytes looked at by the decisions on exact lengths (but the search's)
    std::uint64_t exact_looks_ = 0;      // their end tests' and record walks' looks and offset reads
    RecordEndSearch record_ends_;        // where record ends lie ahead, as far as searched

    // Where the value of each name code goes (field_name_table.h): its text,
    // its declared length, and how it marks the column's application bit.
    struct SlotTarget {
        std::string* text = nullptr;
        std::int64_t* length = nullptr;
        std::uint32_t keep_app = ~std::uint32_t{0};
        std::uint32_t set_app = 0;
    };
    std::array<SlotTarget, kFieldNameCodeCount> slot_targets_{};
    std::int64_t unused_length_ = 0;      // the submode's declared length, never read
    std::uint64_t fields_in_record_ = 0;  // fields closed since the last record end
    FieldsSeen fields_seen_{};            // known fields with a length since the last record end

    // The fields with no slot of the record being read, for the sink's
    // other_field() at the record end: their names and values one after the
    // other in other_bytes_. Both keep their storage from record to record.
    struct OtherField {
        std::size_t name_at, name_size, value_at, value_size;
    };
    std::vector<OtherField> other_fields_;
    std::string other_bytes_;
    bool report_others_ = true;
    bool value_other_ = false;      // the value being read is one of them: its name ends other_bytes_
    std::size_t other_name_at_ = 0;  // where that name starts in other_bytes_
};

// --- the per-field steps, inline: the lexer calls them for every field

inline void ValueAssembler::start_value(int slot, std::uint64_t start) {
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
    value_start_ = start;
    exactness_decided_ = false;
    length_exact_ = false;
}

inline void ValueAssembler::count_field(int slot, bool record_end, bool has_length) {
    // A field with a length counts; a bare tag (an application's marker) does not.
    if (has_length) {
        ++fields_in_record_;
        if (slot >= 0) fields_seen_[static_cast<std::size_t>(slot)] = true;
    }
    if (record_end) end_record();
}

inline void ValueAssembler::open_field(int slot, bool record_end, std::size_t length, std::uint64_t start) {
    start_value(slot, start);
    limit_ = Limit::Bytes;
    value_limit_ = length;
    value_declared_ = static_cast<std::int64_t>(length);
    width_decided_ = length == 0;
    count_field(slot, record_end, true);
}

inline void ValueAssembler::open_record_end(std::uint64_t start) {
    start_value(-1, start);
    limit_ = Limit::None;
    value_declared_ = -1;
    value_other_ = false;
    end_record();
}

inline void ValueAssembler::store() {
    if (value_slot_ >= 0) {
        const SlotTarget& t = slot_targets_[static_cast<std::size_t>(value_slot_)];
        if (target_ == &value_) t.text->swap(value_);
        *t.length = value_declared_;
        values_.from_app = (values_.from_app & t.keep_app) | t.set_app;
    } else if (value_other_) {
        keep_other_field();
    }
    value_.clear();
    target_ = &value_;
}

inline void ValueAssembler::append_last_and_store(const char* p, std::size_t n) {
    width_decided_ = true;
    if (value_slot_ < 0) {
        if (value_other_) {
            value_.append(p, n);
            keep_other_field();
        }
        value_.clear();
        target_ = &value_;
        return;
    }
    if (target_->empty()) {
        // A value read in one go goes straight into its slot.
        const SlotTarget& t = slot_targets_[static_cast<std::size_t>(value_slot_)];
        t.text->assign(p, n);
        *t.length = value_declared_;
        values_.from_app = (values_.from_app & t.keep_app) | t.set_app;
        target_ = &value_;
        return;
    }
    target_->append(p, n);
    store();
}

// A slot that was filled as the value came in was empty before. A field
// with no slot whose value is dropped is not handed over either.
inline void ValueAssembler::drop() {
    target_->clear();
    target_ = &value_;
    if (value_other_) {
        other_bytes_.resize(other_name_at_);
        value_other_ = false;
    }
}

}  // namespace qso::adif
