// Names of files: second names (hard links), renames, and making them
// durable. Used where a file must keep one whole name at every moment.
#pragma once

#include <string>

namespace qso::platform {

enum class LinkOutcome {
    made,
    name_taken,      // `new_name` exists already
    source_missing,  // `existing` is gone
    unsupported,     // the file system has no hard links
    failed,
};

// Gives the file `existing` the second name `new_name`; `error` says why not.
LinkOutcome make_hard_link(const std::string& existing, const std::string& new_name, std::string& error) noexcept;

// Renames `from` to `to`, replacing a file there. When both already name the
// same file, POSIX leaves both names; the caller removes `from`.
bool rename_replacing(const std::string& from, const std::string& to, std::string& error) noexcept;

// Makes the renames and links in the directory of `path` durable (POSIX
// fsync of the directory; Windows writes them through already).
void sync_directory_of(const std::string& path) noexcept;

// Holds an existing file so that a clean-up of leftovers does not take one
// of its other names for a leftover (POSIX: a lock; Windows: nothing, since a
// clean-up there only removes files no one has open).
class FileHold {
public:
    explicit FileHold(const std::string& path) noexcept;
    ~FileHold();
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;

private:
    int fd_ = -1;
};

}  // namespace qso::platform
