// The first half of the reading: a state machine over the bytes of the
// look-ahead buffer with four phases: Header (before "<EOH>" when the file
// does not start with "<"), Between (after the header, or after a ">" that
// ended a value), Tag (from "<" to ">") and Value (after a tag). It tells the
// value assembler (value_assembler.h) which field each tag opens, hands it
// the value's bytes, and says where values and records end: values at the
// "<" that follows them, records at the ">" of their end-of-record tag.
//
// Where it goes beyond a plain byte-by-byte reading:
// - Inside a value's declared length, a "<" opens a tag only if a
//   well-formed tag starts there (see tag_scan.h, at most kMaxTagBytes long),
//   and not even then when the assembler finds the length exact; any other
//   "<" is part of the value. After the declared length, or with no length,
//   every "<" opens a tag.
// - A UTF-8 byte order mark at the very start is skipped.
// - A file that does not start with "<" and has no "<EOH>", or whose
//   "header" holds an end-of-record tag after a tag with a length, has no
//   header: it is read again from its start as records. The bytes of the
//   header phase are kept (up to a block) for that, so a pipe is read right;
//   beyond them the source is rewound, and one that cannot be is an error.
//
// Two fast paths, each coming to the same reading as the general way: the
// tag that followed the same tag last time is tried first by its bytes
// alone, and a plain ASCII value that ends right at the next tag is tested
// a word at a time and handed over in one piece.
//
// Every byte is looked at a bounded number of times whatever the values
// hold. The loops that walk over bytes consume them; examined() adds to
// the bytes taken what is looked at again or ahead (tag scans, a plain
// test that fails, the buffer's moves and reads ahead), so that tests can
// hold the reading to linear time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "adif/byte_source.h"
#include "adif/field_name_table.h"
#include "adif/lookahead_buffer.h"
#include "adif/tag_scan.h"
#include "adif/value_assembler.h"

namespace qso::adif {

class TagLexer {
public:
    TagLexer(ByteSource& source, ValueAssembler& out);
    TagLexer(const TagLexer&) = delete;
    TagLexer& operator=(const TagLexer&) = delete;

    // Reads to the end of the source (see AdifReader::read_all).
    void read_all();
    // Bytes taken from the source, plus those looked at again or ahead by
    // the lexer's scans and moved or read ahead by its buffer, since the start.
    std::uint64_t examined() const { return taken_before_ + in_.taken() + relooked_ + in_.bytes_moved(); }

private:
    enum class Phase : std::uint8_t { Header, Between, Tag, Value };

    void start();
    void skip_byte_order_mark();
    void read_again_as_records();
    void header_step();
    void header_tag();
    void between_step();
    void tag_step();
    void value_step();

    void open_tag(const TagShape* known);
    TagShape scan_here();
    void push_tag_byte(char c);
    bool open_expected_tag();
    void expect_tag(const char* t, std::size_t size, int slot, bool record_end);
    void close_tag(int slot, bool record_end, const char* digits, std::size_t n_digits,
                   std::string_view other_name = {});
    std::string_view byte_tag_name();
    void store_and_open_tag();
    bool open_well_formed_tag();
    void push_header_bytes(const char* b, const char* e);

    LookaheadBuffer in_;
    ValueAssembler& out_;
    bool started_ = false;
    std::uint64_t relooked_ = 0;
    std::uint64_t taken_before_ = 0;  // bytes taken before the source was read again from its start

    Phase phase_ = Phase::Header;
    bool in_length_ = false;

    // The last four header bytes before the current one, upper-cased, ":"
    // left out: enough to spot "<EOH>" at each ">".
    char header_tail_[4] = {0, 0, 0, 0};
    // The header has had a well-formed tag with a length: an end-of-record
    // tag after it shows that the "header" is records.
    bool header_field_seen_ = false;

    // The tag being read byte by byte: its first bytes after "<" (all a known
    // name or the end-of-record test can need), its size and where its first
    // ":" is.
    static constexpr std::size_t kTagPrefix = 32;
    char tag_prefix_[kTagPrefix] = {};
    std::size_t tag_size_ = 0;
    std::size_t tag_colon_ = kTagPrefix;  // kTagPrefix: none within the prefix
    bool tag_has_colon_ = false;
    std::string long_name_;  // the bytes of a longer name after the prefix, when the sink wants them
    std::string length_text_;

    // The tag that followed each name code's tag last time (index: the
    // code + 1, 0 for no code): its bytes from "<" through the ":" after the
    // name, when they fit in two words, or the five bytes of a plain record
    // end (`record_end`). size 0: none yet.
    struct ExpectedTag {
        std::uint64_t w0 = 0, w1 = 0;
        std::uint64_t m0 = 0, m1 = 0;
        std::uint8_t size = 0;
        std::int8_t slot = -1;
        bool record_end = false;
    };
    std::array<ExpectedTag, kFieldNameCodeCount + 1> expected_{};
};

}  // namespace qso::adif
