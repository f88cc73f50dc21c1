// Finding a file that belongs beside another one, such as a Paradox table's
// memo file beside its table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qso::platform {

// `path` with the extension of its file name replaced by `extension` (".MB"),
// or `extension` appended when the name has none. A name that only starts
// with a dot (".DB") has no extension.
std::string with_extension(std::string_view path, std::string_view extension);

// The regular file (a link to one counts) in `path`'s directory whose name is
// `path`'s with its extension replaced by `extension`, in any ASCII letter
// case: files copied over from Windows keep whatever case they had there.
// The exact spelling is taken when it exists. nullopt when there is none.
std::optional<std::string> find_file_beside(const std::string& path, std::string_view extension);

}  // namespace qso::platform
