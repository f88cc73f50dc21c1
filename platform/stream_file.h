// An existing file that is no regular file (a named pipe, a device), written
// into as it stands: never created, truncated or replaced, as a shell's
// redirection writes into it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/native_handle.h"

namespace qso::platform {

class StreamFile {
public:
    // Opens `path` for writing. A named pipe waits here for its reader.
    // nullopt when it cannot be opened, with the system's reason in `error`.
    static std::optional<StreamFile> open_existing(const std::string& path, std::string& error);

    StreamFile(StreamFile&& other) noexcept;
    StreamFile& operator=(StreamFile&&) = delete;
    StreamFile(const StreamFile&) = delete;
    StreamFile& operator=(const StreamFile&) = delete;
    ~StreamFile();

    // Writes all of `bytes`; false with the system's reason in `error`.
    bool write(std::string_view bytes, std::string& error) noexcept;

    // Closes the file; false when the close reported a failed write.
    bool close(std::string& error) noexcept;

private:
    explicit StreamFile(NativeHandle handle) noexcept : handle_(handle) {}
    NativeHandle handle_ = kNoHandle;
};

}  // namespace qso::platform
