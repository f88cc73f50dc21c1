// A file opened for reading only, named by a UTF-8 path, whose bytes come
// back exactly as stored (no line-end or code-page translation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_status.h"
#include "platform/native_handle.h"

namespace qso::platform {

// What tells one state of a file from another: which file, its size and the
// time of its last change.
struct FileStamp {
    FileIdentity identity;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // in the system's own unit
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

class ReadOnlyFile {
public:
    // nullopt when `path` cannot be opened for reading or names a directory.
    static std::optional<ReadOnlyFile> open(const std::string& path);
    // Only a regular file (a FIFO or a device is refused, and cannot make
    // the open wait). `error`, when given, gets the reason of a refusal: the
    // system's text, or "not a regular file".
    static std::optional<ReadOnlyFile> open_regular(const std::string& path, std::string* error = nullptr);

    ReadOnlyFile(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile();

    // Copies up to `capacity` bytes into `buf` and returns how many, 0 only at
    // the end; nullopt when reading failed (error_text() says why).
    std::optional<std::size_t> read(char* buf, std::size_t capacity) noexcept;
    // Starts again at the first byte.
    bool rewind() noexcept;
    // Copies up to `capacity` bytes from `offset` on, without moving the
    // position read() uses; 0 at or past the end, nullopt on failure.
    std::optional<std::size_t> read_at(std::uint64_t offset, char* buf, std::size_t capacity) noexcept;
    // The size in bytes now; nullopt when the system cannot tell.
    std::optional<std::uint64_t> size() noexcept;
    // The system's text for the last failure of read().
    const std::string& error_text() const noexcept { return error_; }

    // Which file is open (see FileIdentity); nullopt when the system cannot tell.
    std::optional<FileIdentity> identity() const noexcept;
    std::optional<FileStamp> stamp() const noexcept;

    NativeHandle native_handle() const noexcept { return handle_; }

private:
    explicit ReadOnlyFile(NativeHandle handle) noexcept : handle_(handle) {}
    void close() noexcept;

    NativeHandle handle_ = kNoHandle;
    std::string error_;
};

}  // namespace qso::platform
