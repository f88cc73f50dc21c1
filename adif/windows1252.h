// Text of the legacy store as UTF-8. The Paradox log keeps single-byte text
// in the Windows ANSI code page; an SQLite log may hold either that or UTF-8.
// A value that is valid UTF-8 is taken as it is, any other as Windows-1252.
#pragma once

#include <string>
#include <string_view>

namespace qso::adif {

// Whether `text` is well-formed UTF-8: no overlong forms, no surrogates, no
// code points above U+10FFFF, no sequence cut short.
bool is_valid_utf8(std::string_view text) noexcept;

// Appends `text`, read as Windows-1252, to `out` as UTF-8. The five bytes the
// code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1
// control characters of the same number, as Windows converts them.
void append_windows1252_as_utf8(std::string_view text, std::string& out);

// `text` itself when it is valid UTF-8; otherwise its Windows-1252 reading,
// written into `scratch`.
std::string_view as_utf8(std::string_view text, std::string& scratch);

}  // namespace qso::adif
