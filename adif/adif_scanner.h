// The reading itself: a state machine over the bytes of the look-ahead buffer
// with four phases: Header (before "<EOH>" when the file does not start with
// "<"), Between (after the header, or after a ">" that ended a value), Tag
// (from "<" to ">") and Value (after a tag). Values are stored at the "<"
// that follows them; the record is handed to the sink at the ">" of its
// end-of-record tag.
//
// Where it goes beyond a plain byte-by-byte reading of the lengths:
// - Inside a value's declared length, a "<" opens a tag only if a
//   well-formed tag starts there (see tag_scan.h, at most kMaxTagBytes long);
//   any other "<" is part of the value. After the declared length, or with no
//   length, every "<" opens a tag.
// - Even a well-formed tag inside the declared length is part of the value
//   when the length is exact (length_repair.h). This is decided once per
//   value, at the first such tag, looking as far ahead as the length says;
//   a value whose length is not exact is cut at that tag, as above.
// - A value whose length counted each of its LFs once while the file holds
//   CR LF, or counted UTF-8 characters, is read to its end (length_repair.h).
// - A UTF-8 byte order mark at the very start is skipped.
// - A read error of the source is not taken for the end of the file.
// - A file that does not start with "<" and has no "<EOH>", or whose
//   "header" holds an end-of-record tag after a tag with a length, has no
//   header: it is read again from its start as records. The bytes of the
//   header phase are kept (up to a block) for that, so a pipe is read right;
//   beyond them the source is rewound, and one that cannot be is an error.
// - What an unfinished last record held is counted (ReaderStats), so that
//   a file cut off inside a record can be reported.
//
// Values are built in strings that keep their storage from one value and one
// record to the next: the byte loops allocate nothing once they have grown.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "adif/byte_source.h"
#include "adif/captured_values.h"
#include "adif/field_name_table.h"
#include "adif/length_repair.h"
#include "adif/lookahead_buffer.h"
#include "adif/record_sink.h"
#include "adif/tag_scan.h"

namespace qso::adif {

class AdifScanner {
public:
    AdifScanner(ByteSource& source, RecordSink& sink);
    AdifScanner(const AdifScanner&) = delete;
    AdifScanner& operator=(const AdifScanner&) = delete;

    // See AdifReader::read_all.
    void read_all();
    const ReaderStats& stats() const { return stats_; }

private:
    enum class Phase : std::uint8_t { Header, Between, Tag, Value };
    // What bounds the value being read.
    enum class Limit : std::uint8_t {
        None,      // no length digits: nothing is captured
        Bytes,     // value_limit_ captured bytes
        Overflow,  // digits beyond 2147483647: the first length test throws
    };

    void start();
    void skip_byte_order_mark();
    void read_again_as_records();
    bool header_is_records();
    void header_step();
    void header_tag();
    void between_step();
    void tag_step();
    void value_step();

    void open_tag(const TagShape* known);
    void push_tag_byte(char c);
    bool open_expected_tag();
    void expect_tag(const char* t, std::size_t size, int slot, bool record_end);
    void start_value(int slot);
    void count_field(int slot, bool record_end, bool has_length);
    void end_record();
    void close_tag(int slot, bool record_end, const char* digits, std::size_t n_digits);
    void close_tag_with_length(int slot, bool record_end, std::size_t length);
    void store_value();
    void store_value_ending(const char* tail, std::size_t n);
    bool open_well_formed_tag();
    bool declared_length_is_exact();
    bool extend_for_uncounted_line_breaks();
    void drop_value();
    void value_reached_limit();
    [[noreturn]] void throw_length_overflow() const;
    void push_header_bytes(const char* b, const char* e);
    std::string_view ahead() const { return {in_.base() + in_.pos(), in_.available()}; }

    LookaheadBuffer in_;
    RecordSink& sink_;
    ReaderStats stats_;
    bool started_ = false;

    Phase phase_ = Phase::Header;
    bool in_length_ = false;

    // The last four header bytes before the current one, upper-cased, ":"
    // left out: enough to spot "<EOH>" at each ">".
    char header_tail_[4] = {0, 0, 0, 0};
    // The header has had a well-formed tag with a length: an end-of-record
    // tag after it shows that the "header" is records.
    bool header_field_seen_ = false;

    // The tag being read: its first bytes after "<" (all a known name or the
    // end-of-record test can need), its size and where its first ":" is.
    static constexpr std::size_t kTagPrefix = 32;
    char tag_prefix_[kTagPrefix] = {};
    std::size_t tag_size_ = 0;
    std::size_t tag_colon_ = kTagPrefix;  // kTagPrefix: none within the prefix
    std::string length_text_;

    std::string value_;
    std::string* target_ = &value_;  // where the value's bytes go: value_ or its (empty) slot
    bool value_non_ascii_ = false;
    int value_slot_ = -1;  // name code of the field receiving the value (field_name_table.h), -1: none
    std::int64_t value_declared_ = -1;
    Limit limit_ = Limit::None;
    std::size_t value_limit_ = 0;
    bool width_decided_ = false;      // the UTF-8 reading of this value is settled
    std::uint64_t value_start_ = 0;   // file offset of the value's first byte
    bool exactness_decided_ = false;  // whether the declared length is exact
    bool length_exact_ = false;       // tag text inside the length is value text

    // The tag that followed each name code's tag last time (index: the
    // code + 1, 0 for no code): its bytes from "<" through the ":" after the
    // name, when they fit in two words. size 0: none yet.
    struct ExpectedTag {
        std::uint64_t w0 = 0, w1 = 0;
        std::uint64_t m0 = 0, m1 = 0;
        std::uint8_t size = 0;
        std::int8_t slot = -1;
        bool record_end = false;
    };
    std::array<ExpectedTag, kFieldNameCodeCount + 1> expected_{};

    CapturedValues values_;
    // Where the value of each name code goes (field_name_table.h): its text,
    // its declared length, and how it marks the column's application bit.
    struct SlotTarget {
        std::string* text = nullptr;
        std::int64_t* length = nullptr;
        std::uint32_t keep_app = ~std::uint32_t{0};
        std::uint32_t set_app = 0;
    };
    std::array<SlotTarget, kFieldNameCodeCount> slot_targets_{};
    std::int64_t unused_length_ = 0;  // the submode's declared length, never read
    std::uint64_t fields_in_record_ = 0;  // fields closed since the last record end
    FieldsSeen fields_seen_{};            // known fields with a length since the last record end
};

}  // namespace qso::adif
