// The temporary file a copy is written to before it is renamed over its
// target, and the clean-up of those that killed copies left behind.
#pragma once

#include <string>

#include "common/unique_fd.h"

namespace qso::filehelpers {

// A temporary file beside the target, locked while this object holds it and
// removed again unless it was renamed into place.
class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates a fresh, uniquely named file in `dir` (which ends with '/') and
    // locks it, so that other copies do not take it for a leftover.
    bool create(const std::string& dir);

    int fd() const noexcept { return fd_.get(); }
    // Closes the file for writing and tells whether that succeeded; the lock
    // stays until the file is renamed or removed.
    bool close() noexcept { return fd_.close(); }
    bool rename_to(const std::string& target) noexcept;

private:
    UniqueFd fd_;
    UniqueFd lock_;  // a second descriptor that holds the lock past close()
    std::string path_;
};

// Removes the temporary files in `dir` (which ends with '/') that copies
// killed midway left behind. A file that a running copy holds is locked and
// left alone.
void remove_stale_pending_files(const std::string& dir) noexcept;

}  // namespace qso::filehelpers
