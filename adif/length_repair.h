// Where a value really ends when its declared length cannot be taken as it
// stands. Each decision looks only at the bytes that follow the point in
// question (an Ahead, or a view with `ahead_is_rest` when those bytes are all
// that is left of the input) and says how the value's reading changes:
// - an exact length: tag text inside the declared length is value text when
//   the declared number of file bytes ends where the value's text ends, at
//   any distance; but a length that swallows an end-of-record tag is exact
//   only when the record then goes on to an end of its own without repeating
//   a field and without the input ending first;
// - uncounted line feeds: files of the toolkit's first versions stored every
//   LF of a value as CR LF but, outside the address, counted it once;
// - character-counted UTF-8: see utf8.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "adif/ahead.h"
#include "adif/field_name_table.h"
#include "adif/tag_scan.h"
#include "adif/utf8.h"
#include "common/contact_fields.h"

namespace qso::adif {

// Whether a value's text ends `at` bytes into the bytes ahead: only blanks,
// line ends and dropped bytes, at most kMaxTagBytes of them, come before a
// well-formed tag or the end of the input. `looked` grows by the bytes the
// test looked at.
bool text_ends_at(Ahead& ahead, std::uint64_t at, std::uint64_t& looked);
bool text_ends_at(Ahead& ahead, std::uint64_t at);
bool text_ends_at(std::string_view ahead, bool ahead_is_rest, std::size_t at);

// Whether the input reaches `span` bytes ahead and a value's text ends there:
// the cheap tests that fail for most lengths that are not exact.
bool length_ends_at_text_end(Ahead& ahead, std::uint64_t span, std::uint64_t& looked);

// The number of bytes a value captures from the first `span` bytes ahead
// (control bytes left out); nullopt when the input ends inside them.
std::optional<std::size_t> captured_bytes(Ahead& ahead, std::uint64_t span, std::uint64_t& looked);

// The bytes ahead start at the "<" of a well-formed tag that lies `span`
// file bytes before the end of a value's declared length. When the value's
// text ends there, the number of bytes the value captures from those `span`
// (control bytes left out); nullopt otherwise, also when the input ends
// inside the length. (length_ends_at_text_end, then captured_bytes.)
std::optional<std::size_t> exact_length_capture(Ahead& ahead, std::uint64_t span);

// Whether a well-formed end-of-record tag lies wholly within the first `span`
// bytes ahead.
bool swallows_record_end(Ahead& ahead, std::uint64_t span);

// The same question asked of the reading's input again and again, at points
// that only move forward: values whose lengths all reach the same far end
// would each search the stretch up to it again. The search remembers how far
// it has found no record end and where the next one starts, so each byte of
// the input is searched at most once (plus a tag's bytes per question) for as
// long as the points move forward.
class RecordEndSearch {
public:
    // Whether a well-formed end-of-record tag lies wholly within the `span`
    // bytes from input offset `from`, which `ahead` shows from its start.
    bool swallowed(Ahead& ahead, std::uint64_t from, std::uint64_t span);
    // Bytes looked at by all the searches.
    std::uint64_t looked() const { return looked_; }

private:
    bool searched_ = false;
    std::uint64_t clear_from_ = 0;  // no record end starts in [clear_from_, clear_to_)
    std::uint64_t clear_to_ = 0;
    bool found_ = false;  // one starts at clear_to_
    std::uint64_t looked_ = 0;
};

// The fields the record being read has had so far, by name code
// (field_name_table.h; the backup's tags by column position).
using FieldsSeen = std::array<bool, kFieldNameCodeCount>;

// Whether the record, read on from `at` bytes ahead by the declared lengths
// of its fields, comes to an end-of-record tag before one of its fields
// repeats (one of `seen`, or one met on the way) and before the input ends.
// Text that is no well-formed tag, an unreadable length, or more than
// kMaxRecordWalk fields end the walk without objection. `looked` grows by the
// bytes the walk looked at; a walk that would look at more than `max_looked`
// objects.
bool record_goes_on_to_its_end(Ahead& ahead, std::uint64_t at, FieldsSeen seen, std::uint64_t& looked,
                               std::uint64_t max_looked);
bool record_goes_on_to_its_end(Ahead& ahead, std::uint64_t at, FieldsSeen seen);
inline constexpr int kMaxRecordWalk = 256;

// How many captured bytes beyond its declared length belong to `value` (which
// holds its declared number of bytes) because the length counted each LF
// once while the file holds CR LF: the longer reading is taken only when the
// declared length does not end at the text's end and the longer one does,
// within kExactLengthWindow bytes and without running over a well-formed tag.
// 0 when the declared length stands.
std::size_t uncounted_line_feed_extension(std::string_view value, std::string_view ahead, bool ahead_is_rest) noexcept;

// How many captured bytes beyond its declared length belong to `value` when
// its length counted UTF-8 characters (utf8_extension, see utf8.h).
inline std::size_t character_count_extension(std::string_view value, Ahead& ahead) {
    return utf8_extension(value, ahead);
}

}  // namespace qso::adif
