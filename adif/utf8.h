// Values whose declared length counts UTF-8 characters instead of bytes.
//
// Several loggers write the length of a UTF-8 value as its number of
// characters. Read by bytes, such a value stops short: `<NAME:4>José` keeps
// "Jos" and half of the "é". When a value has captured its N declared bytes,
// the reader asks utf8_extension() how many further captured bytes belong to
// it. The rule:
//
// * Only captured bytes count, as everywhere in a value: control bytes other
//   than CR and LF are skipped, neither read as characters nor counted.
// * The byte reading is the N bytes captured; the character reading is the
//   captured bytes from the value's start up to the end of its N-th UTF-8
//   character. The character reading exists when those bytes are valid UTF-8
//   (no overlong forms, surrogates or code points above U+10FFFF), no "<" of
//   a well-formed tag comes before its end, however far after the byte
//   reading that end lies.
// * A reading "ends at the text's end" when the next byte after it (control
//   bytes other than CR and LF skipped) is a blank, CR, LF, the "<" of a
//   well-formed tag, or the end of the file.
// * The character reading is taken when it exists and either the byte
//   reading ends inside a UTF-8 character, or the character reading ends at
//   the text's end while the byte reading does not.
// * Otherwise, when the byte reading ends inside a UTF-8 character that the
//   next captured bytes complete, the value takes just those bytes: a value
//   is never cut inside a character that the file completes.
// * Otherwise the byte reading stands. That covers values that are not valid
//   UTF-8 (Latin-1 and other single-byte text), ASCII values (their byte and
//   character readings are the same) and every exact byte length followed
//   by a well-formed tag, as in the toolkit's own backups.
//
// The decision reads the bytes after the byte reading through an Ahead, as
// far as the character reading goes, so it comes out the same whatever the
// size of the reader's blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "adif/ahead.h"
#include "adif/tag_scan.h"

namespace qso::adif {

// What the reader holds ahead for the usual decision (a few characters and
// a tag); a longer character reading is read on through the Ahead.
inline constexpr std::size_t kUtf8Lookahead = 4096 + kMaxTagBytes;

// How many captured bytes beyond the declared length belong to `value`, which
// holds exactly its declared number of bytes. `ahead` gives the bytes that
// follow in the file.
std::size_t utf8_extension(std::string_view value, Ahead& ahead);
// The same with the bytes that follow in memory: all that can be seen, and
// all that is left of the input when `ahead_is_rest`.
std::size_t utf8_extension(std::string_view value, std::string_view ahead, bool ahead_is_rest);

// The character reading of a value whose text holds tag text (utf8_extension
// never reads over a well-formed tag). `captured` holds the value's bytes
// captured so far (valid UTF-8, possibly ending inside a character); `ahead`
// gives the bytes that follow in the file. When the captured bytes from the
// value's start to the end of its `chars`-th character are valid UTF-8, and
// its text ends right behind them (as utf8_extension means it), the reading
// ends `file_bytes` bytes ahead and takes `kept` of them (control bytes left
// out); `crosses_tag` says whether a well-formed tag lies inside it, and
// `non_ascii` whether a byte of 128 or above does (only then do characters
// and bytes differ). The
// walk reads at most `budget` bytes ahead (`walked` says how many it read);
// `exists` is false when it would need more, or there is no such reading.
struct CharacterReading {
    bool exists = false;
    std::uint64_t file_bytes = 0;
    std::size_t kept = 0;
    bool crosses_tag = false;
    bool non_ascii = false;
    std::uint64_t walked = 0;
};
CharacterReading character_reading_over_tags(std::string_view captured, Ahead& ahead,
                                                            std::uint64_t chars, std::uint64_t budget);

// Whether `text` holds a byte of 128 or above (only then can the character
// reading differ from the byte reading).
bool has_non_ascii(std::string_view text) noexcept;

}  // namespace qso::adif
