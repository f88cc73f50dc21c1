#include "adif/value_assembler.h"

#include <limits>

#include "adif/utf8.h"
#include "common/errors.h"

namespace qso::adif {
namespace {

// Whether `text` ends with the lead byte of a UTF-8 character and fewer
// continuation bytes than it needs.
bool ends_inside_character(std::string_view text) {
    std::size_t follow = 0;
    for (std::size_t i = text.size(); i != 0 && follow < 4; --i, ++follow) {
        const auto c = static_cast<unsigned char>(text[i - 1]);
        if ((c & 0xC0) == 0x80) continue;
        const std::size_t need = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        return follow < need;
    }
    return false;
}

}  // namespace

ValueAssembler::ValueAssembler(RecordSink& sink) : sink_(sink) {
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

// The declared length is read once here from its digits; nothing changes
// them while the value is read.
void ValueAssembler::open_field(int slot, bool record_end, const char* digits, std::size_t n_digits,
                                std::uint64_t start, std::string_view other_name) {
    start_value(slot, start);
    value_other_ = report_others_ && !other_name.empty();
    if (value_other_) {
        other_name_at_ = other_bytes_.size();
        other_bytes_.append(other_name);
    }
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
            length_text_.assign(digits, n_digits);  // for the message
        }
    }
    count_field(slot, record_end, n_digits != 0);
}

// A field with no slot whose value is complete: its name already ends
// other_bytes_, its value is value_.
void ValueAssembler::keep_other_field() {
    const std::size_t value_at = other_bytes_.size();
    other_bytes_.append(value_);
    other_fields_.push_back({other_name_at_, value_at - other_name_at_, value_at, value_.size()});
    value_other_ = false;
}

void ValueAssembler::hand_over_other_fields() {
    const std::string_view bytes = other_bytes_;
    for (const OtherField& f : other_fields_) {
        sink_.other_field(bytes.substr(f.name_at, f.name_size), bytes.substr(f.value_at, f.value_size));
    }
    other_fields_.clear();
    other_bytes_.clear();
    if (sink_.ignores_other_fields()) report_others_ = false;
}

void ValueAssembler::header_end_tag() {
    if (stats_.records != 0) return;
    other_fields_.clear();
    other_bytes_.clear();
}

void ValueAssembler::end_record() {
    fields_in_record_ = 0;
    fields_seen_.fill(false);
    ++stats_.records;
    if (!other_fields_.empty()) hand_over_other_fields();
    sink_.store_record(values_);
    values_.clear();
}

void ValueAssembler::throw_length_overflow() const {
    throw EConvertError("'" + length_text_ + "' is not a valid integer value");
}

// The value has its declared number of bytes: settle once whether its length
// counted each LF once, or UTF-8 characters (see utf8.h).
void ValueAssembler::reached_limit(LookaheadBuffer& in) {
    if (width_decided_) return;
    width_decided_ = true;
    // The usual case, the next field right behind the value, needs no look.
    const bool next_field_follows = in.available() != 0 && in.at(in.pos()) == '<';
    if (!next_field_follows && extend_for_uncounted_line_breaks(in)) return;
    if (!value_non_ascii_) return;
    in.ensure_ahead(kUtf8Lookahead);
    const std::uint64_t here = in.offset_of(in.pos());
    // Tag text inside a value whose length counted characters: the reading
    // over it is taken on the terms of an exact length. A byte reading that
    // ends whole characters right at the next tag stands, as in our backups.
    if ((!next_field_follows || ends_inside_character(*target_)) && take_character_reading_over_tags(in, here, true)) {
        return;
    }
    BufferAhead from_here(in, here);
    value_limit_ += character_count_extension(*target_, from_here);
}

// The character reading of the value when its text holds tag text, taken
// when it ends where the text ends and leaves a record that goes on to an
// end of its own, as an exact length must. `only_over_tags`: a reading that
// crosses no tag is left to the plain UTF-8 rule. The walks of all values
// together read at most twice the input so far plus 1 MiB ahead, so that a
// file whose values all look like long character-counted ones is still read
// in linear time; files written by real loggers are far inside that.
bool ValueAssembler::take_character_reading_over_tags(LookaheadBuffer& in, std::uint64_t here, bool only_over_tags) {
    if (value_declared_ <= 0) return false;
    const std::uint64_t allowed = 2 * here + (std::uint64_t{1} << 20);
    if (character_walks_ >= allowed) return false;
    BufferAhead from_here(in, here);
    const CharacterReading r = character_reading_over_tags(*target_, from_here,
                                                           static_cast<std::uint64_t>(value_declared_),
                                                           allowed - character_walks_);
    character_walks_ += r.walked;
    if (!r.exists || !r.non_ascii || (only_over_tags && !r.crosses_tag)) return false;
    if (!record_may_end_within(in, here, r.file_bytes)) return false;
    value_limit_ = target_->size() + r.kept;
    length_exact_ = true;
    width_decided_ = true;
    return true;
}

// What the end tests and record walks of all values may still look at (and
// read at an offset) from `here` on: twice the input so far plus 1 MiB in
// all. Values whose lengths reach far ahead then cost no more than linear
// time together, however many there are; real files stay far inside it, as
// their looks only see the next tag and the rest of the record, which the
// reading then takes anyway.
std::uint64_t ValueAssembler::look_allowance(std::uint64_t here) const {
    const std::uint64_t allowed = 2 * here + (std::uint64_t{1} << 20);
    return exact_looks_ >= allowed ? 0 : allowed - exact_looks_;
}

// Whether the input reaches `span` bytes after `here` and the value's text
// ends there. A look beyond the allowance finds no end.
bool ValueAssembler::length_ends_at_text_end_within(LookaheadBuffer& in, std::uint64_t here, std::uint64_t span) {
    if (look_allowance(here) == 0) return false;
    const std::uint64_t read_before = in.bytes_read_at();
    std::uint64_t looked = 0;
    BufferAhead from_here(in, here);
    const bool ends = length_ends_at_text_end(from_here, span, looked);
    looked_ahead_ += looked;
    exact_looks_ += looked + (in.bytes_read_at() - read_before);
    return ends;
}

// Whether a length reaching `span` bytes after `here` may be exact as far as
// record ends go: it takes in none, or the record then goes on to an end of
// its own (record_goes_on_to_its_end). The search for record ends remembers
// what it has searched; the walk is held to the allowance.
bool ValueAssembler::record_may_end_within(LookaheadBuffer& in, std::uint64_t here, std::uint64_t span) {
    BufferAhead from_here(in, here);
    if (!record_ends_.swallowed(from_here, here, span)) return true;
    const std::uint64_t allowance = look_allowance(here);
    if (allowance == 0) return false;
    const std::uint64_t read_before = in.bytes_read_at();
    std::uint64_t looked = 0;
    const bool goes_on = record_goes_on_to_its_end(from_here, span, fields_seen_, looked, allowance);
    looked_ahead_ += looked;
    exact_looks_ += looked + (in.bytes_read_at() - read_before);
    return goes_on;
}

// Only when the value holds an LF and something other than a tag follows it
// is the look ahead worth its cost.
bool ValueAssembler::extend_for_uncounted_line_breaks(LookaheadBuffer& in) {
    in.ensure_ahead(1);
    if (in.available() == 0 || in.at(in.pos()) == '<') return false;
    if (target_->find('\n') == std::string::npos) return false;
    in.ensure_ahead(kExactLengthLookahead);
    const std::string_view ahead(in.base() + in.pos(), in.available());
    const std::size_t extra = uncounted_line_feed_extension(*target_, ahead, in.source_done());
    value_limit_ += extra;
    return extra != 0;
}

// When the length is exact, the value takes every kept byte up to its end,
// and its byte reading is final. A length that swallows a record end must
// leave a record that goes on to an end of its own, as in our own backups;
// a length too long by a record end and what follows it does not.
//
// The cheap tests come first and the count of the bytes the value takes
// last, once the length is known to be exact: the reading then takes all
// those bytes, so each is counted once, however many values reach over it.
bool ValueAssembler::tag_is_value_text(LookaheadBuffer& in) {
    if (limit_ != Limit::Bytes || exactness_decided_) return false;
    exactness_decided_ = true;
    const std::uint64_t here = in.offset_of(in.pos());
    const std::uint64_t end = value_start_ + static_cast<std::uint64_t>(value_declared_);
    if (end <= here) return false;
    const std::uint64_t span = end - here;
    if (!length_ends_at_text_end_within(in, here, span)) return take_character_reading_over_tags(in, here, false);
    if (!record_may_end_within(in, here, span)) return false;
    BufferAhead from_here(in, here);
    const std::optional<std::size_t> kept = captured_bytes(from_here, span, looked_ahead_);
    if (!kept) return take_character_reading_over_tags(in, here, false);
    value_limit_ = target_->size() + *kept;
    length_exact_ = true;
    width_decided_ = true;
    return true;
}

}  // namespace qso::adif
