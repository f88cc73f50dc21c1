// Copies one file over another without ever losing the old one.
#pragma once

#include <string>

namespace qso::filehelpers {

// Copies the regular file `source` to `target`, replacing a file already
// there. The target gets the source's bytes, permission bits and
// modification time. The copy is written to a temporary file beside the
// target, synced, and renamed over the target only when complete; on any
// failure the old target stays as it was and the temporary file is removed.
// When both paths name the same file, or the target has no write permission
// bit at all (read-only, also for root), nothing is written. Temporary files
// that earlier copies killed midway left beside the target are removed.
// Returns whether the target now holds the copy (false also for "same file"
// and "read-only").
bool replace_file(const std::string& source, const std::string& target) noexcept;

}  // namespace qso::filehelpers
