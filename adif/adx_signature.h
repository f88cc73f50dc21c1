// Telling an ADX file (ADIF as XML) from an ADI file by its first bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace qso::adif {

// How many first bytes looks_like_adx() wants to see; fewer when the file is
// shorter.
inline constexpr std::size_t kAdxSignatureBytes = 4096;

// Whether `head`, a file's first bytes, opens an ADX file: after an optional
// UTF-8 byte order mark and white space, an XML declaration "<?xml" or the
// root element "<ADX" (any letter case), each followed by white space, '>'
// or the end of `head`. No ADI file starts so: an ADI tag is a field name,
// which holds no '?', and no field is named ADX.
bool looks_like_adx(std::string_view head);

}  // namespace qso::adif
