// What erasehop does with its command tail: the whole tail is one path.
#pragma once

#include <string>

namespace qso::filehelpers {

// Removes the file or symbolic link named by `path`, taken literally (no
// splitting, trimming or wildcards). A link is removed, never what it points
// to; a directory is never removed, nor a read-only file (one without any
// write permission bit). Failure is silent: erasehop always ends
// with 0.
void erase_path(const std::string& path) noexcept;

}  // namespace qso::filehelpers
