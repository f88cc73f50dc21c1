// Where a value really ends when its declared length cannot be taken as it
// stands. Each decision looks only at the bytes that follow the point in
// question (`ahead`; `ahead_is_rest` when they are all that is left of the
// input) and says how the value's reading changes:
// - an exact length: tag text inside the declared length is value text when
//   the declared number of file bytes ends where the value's text ends;
// - uncounted line feeds: files of the toolkit's first versions stored every
//   LF of a value as CR LF but, outside the address, counted it once;
// - character-counted UTF-8: see utf8.h.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "adif/tag_scan.h"
#include "adif/utf8.h"

namespace qso::adif {

// Whether a value's text ends `at` bytes into `ahead` (the rest of the input
// when that is fewer than `at` + 2 * kMaxTagBytes): only blanks, line ends
// and dropped bytes, at most kMaxTagBytes of them, come before a well-formed
// tag or the end of the input.
bool text_ends_at(std::string_view ahead, bool ahead_is_rest, std::size_t at) noexcept;

// `ahead` starts at the "<" of a well-formed tag that lies `span` file bytes
// before the end of a value's declared length. When the length is exact
// (the value's text ends there), the number of bytes the value captures from
// those `span` (control bytes left out); nullopt otherwise, also when
// `ahead` holds fewer than `span` bytes.
std::optional<std::size_t> exact_length_capture(std::string_view ahead, bool ahead_is_rest, std::size_t span) noexcept;

// How many captured bytes beyond its declared length belong to `value` (which
// holds its declared number of bytes) because the length counted each LF
// once while the file holds CR LF: the longer reading is taken only when the
// declared length does not end at the text's end and the longer one does,
// within kExactLengthWindow bytes and without running over a well-formed tag.
// 0 when the declared length stands.
std::size_t uncounted_line_feed_extension(std::string_view value, std::string_view ahead, bool ahead_is_rest) noexcept;

// How many captured bytes beyond its declared length belong to `value` when
// its length counted UTF-8 characters (utf8_extension, see utf8.h).
inline std::size_t character_count_extension(std::string_view value, std::string_view ahead,
                                              bool ahead_is_rest) noexcept {
    return utf8_extension(value, ahead, ahead_is_rest);
}

}  // namespace qso::adif
