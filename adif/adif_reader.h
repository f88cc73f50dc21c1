// The ADIF reader of qsoreplay: reads a backup file (or another logger's ADIF
// file) and hands each complete record's known values to a sink.
//
// The reading is a state machine over the bytes with four phases: Header
// (before "<EOH>" when the file does not start with "<"), Between (after the
// header, or after a ">" that ended a value), Tag (from "<" to ">") and
// Value (after a tag). Values are stored at the "<" that follows them; the
// record is handed over at the ">" of its end-of-record tag.
//
// Where it goes beyond a plain byte-by-byte reading of the lengths:
// - Inside a value's declared length, a "<" opens a tag only if a
//   well-formed tag starts there (see tag_scan.h, at most kMaxTagBytes long);
//   any other "<" is part of the value. After the declared length, or with no
//   length, every "<" opens a tag.
// - Even a well-formed tag inside the declared length is part of the value
//   when the length is exact: when the declared number of file bytes from the
//   value's start ends where the value's text ends (what follows, after
//   blanks and line ends, is a well-formed tag or the end of the file). This
//   is decided once per value, at the first such tag, looking at most
//   kExactLengthWindow bytes ahead; a value whose length is not exact is cut
//   at that tag, as above.
// - A value whose length counted each of its LFs once while the file holds
//   CR LF (files of the toolkit's first versions) is read to its end when
//   that end, and not the declared one, is followed by a well-formed tag.
// - A UTF-8 byte order mark at the very start is skipped.
// - A value whose length counted UTF-8 characters is read to its last
//   character (see utf8.h).
// - A read error of the source is not taken for the end of the file.
// - A file that does not start with "<" and has no "<EOH>" is no header
//   without records: it is read again from its start as records.
// - What an unfinished last record held is counted (ReaderStats), so that
//   a file cut off inside a record can be reported.
//
// The bytes come in blocks of 1 MiB into a buffer the reader owns, with room
// behind them for the lookahead; memory stays flat whatever the file size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "adif/byte_source.h"
#include "adif/captured_values.h"
#include "adif/tag_scan.h"

namespace qso {

class RecordSink {
public:
    virtual ~RecordSink() = default;
    // Called at the ">" of each end-of-record tag. The reader empties `values`
    // once this returns; an exception thrown here ends the reading.
    virtual void store_record(CapturedValues& values) = 0;
};

struct ReaderStats {
    std::uint64_t bytes = 0;    // bytes taken from the source in the last reading of it
    std::uint64_t records = 0;  // record ends handed to the sink
    // Fields begun after the last record end when the input ended: a record
    // cut off by the end of the file (0 when it ends between records).
    std::uint64_t unfinished_fields = 0;
    // The file did not start with "<" and never ended its header, so it was
    // read again from its start as records.
    bool read_again_as_records = false;
};

class AdifReader {
public:
    AdifReader(ByteSource& source, RecordSink& sink);
    AdifReader(const AdifReader&) = delete;
    AdifReader& operator=(const AdifReader&) = delete;

    // Reads to the end of the source. Throws EConvertError for a declared
    // length above 2147483647 (at the first byte tested against it), and
    // passes on what the source or the sink throws.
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

    bool refill();
    void ensure_ahead(std::size_t n);

    void start();
    void skip_byte_order_mark();
    void read_again_as_records();
    void header_step();
    void between_step();
    void tag_step();
    void value_step();

    void open_tag(const adif::TagShape* known);
    void push_tag_byte(char c);
    void close_tag(int slot, bool record_end, const char* digits, std::size_t n_digits);
    void store_value();
    bool open_well_formed_tag();
    bool declared_length_is_exact();
    bool text_ends_at(const unsigned char* b, std::size_t avail, std::size_t at) const;
    bool extend_for_uncounted_line_breaks();
    std::uint64_t offset_of(std::size_t buffer_pos) const { return stats_.bytes - end_ + buffer_pos; }
    void drop_value();
    void value_reached_limit();
    [[noreturn]] void throw_length_overflow() const;
    void push_header_bytes(const char* b, const char* e);

    ByteSource& source_;
    RecordSink& sink_;
    ReaderStats stats_;

    std::unique_ptr<char[]> buf_;
    std::size_t capacity_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool source_done_ = false;
    bool started_ = false;

    Phase phase_ = Phase::Header;
    bool in_length_ = false;

    // The last four header bytes before the current one, upper-cased, ":"
    // left out: enough to spot "<EOH>" at each ">".
    char header_tail_[4] = {0, 0, 0, 0};

    // The tag being read: its first bytes after "<" (all a known name or the
    // end-of-record test can need), its size and where its first ":" is.
    static constexpr std::size_t kTagPrefix = 16;
    char tag_prefix_[kTagPrefix] = {};
    std::size_t tag_size_ = 0;
    std::size_t tag_colon_ = kTagPrefix;  // kTagPrefix: none within the prefix
    std::string length_text_;

    std::string value_;
    std::string* target_ = &value_;  // where the value's bytes go: value_ or its (empty) slot
    bool value_non_ascii_ = false;
    int value_slot_ = -1;  // column position receiving the value, -1: none
    std::int64_t value_declared_ = -1;
    Limit limit_ = Limit::None;
    std::size_t value_limit_ = 0;
    bool width_decided_ = false;  // the UTF-8 reading of this value is settled
    std::uint64_t value_start_ = 0;  // file offset of the value's first byte
    bool exactness_decided_ = false;  // whether the declared length is exact
    bool length_exact_ = false;       // tag text inside the length is value text

    CapturedValues values_;
    std::uint64_t fields_in_record_ = 0;  // fields closed since the last record end
};

}  // namespace qso
