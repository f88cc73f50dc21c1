// Small questions to the file system, and the removal of one file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qso::platform {

// Which file a name leads to: two names of one file (a hard or symbolic
// link, the same directory spelled twice) have the same identity.
struct FileIdentity {
    std::uint64_t device = 0;  // st_dev; the volume serial number on Windows
    std::uint64_t index = 0;   // st_ino; the file index on Windows
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file `path` leads to (a link followed); nullopt when
// there is none.
std::optional<FileIdentity> identity_of(const std::string& path) noexcept;

// The path a file written "at `path`" is written at: `path` itself, or,
// when it names a symbolic link, what the link (and any link it leads to)
// names, whether that exists yet or not. So replacing the file keeps the
// link. `path` unchanged when the links loop or cannot be read.
std::string final_path_of(const std::string& path);

// What stands at `path`, a link followed.
enum class EntryKind { none, regular, directory, other };
EntryKind kind_of(const std::string& path) noexcept;

// What keeps a path from being looked up: nullopt when it leads to something,
// or when plainly nothing stands there (no such entry, or a part of the path
// that is no directory); otherwise the system's text (a directory that may
// not be searched, a loop of symbolic links). Always nullopt on Windows.
std::optional<std::string> lookup_failure(const std::string& path);

// True when something stands at `path` (a link followed) that is no regular
// file: a directory, a named pipe, a device or a socket. Opening such a
// thing as a log would wait for a writer or read what is no log.
bool exists_but_not_regular(const std::string& path) noexcept;

// True when `path` names an existing file that is not a directory.
bool file_exists(const std::string& path) noexcept;

// True when `path` exists and may not be written: on POSIX it has no write
// permission bit at all (so root is held to it too); on Windows its
// read-only attribute is set. A symbolic link is followed.
bool is_read_only(const std::string& path) noexcept;

// True when this process may write the existing file `path` (POSIX: access
// checked with the effective ids; Windows: not read-only).
bool may_write(const std::string& path) noexcept;

// Like is_read_only, but a symbolic link is asked about itself (a link is
// never read-only).
bool entry_is_read_only(const std::string& path) noexcept;

// Removes the file or symbolic link `path` (never a directory, never what a
// link points to). False when it could not.
bool remove_file(const std::string& path) noexcept;

// The system's text for an error number of the C library.
std::string errno_text(int err);

}  // namespace qso::platform
