#include "platform/stream_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace qso::platform {

std::optional<StreamFile> StreamFile::open_existing(const std::string& path, std::string& error) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    return StreamFile(fd);
}

StreamFile::StreamFile(StreamFile&& other) noexcept : handle_(std::exchange(other.handle_, kNoHandle)) {}

StreamFile::~StreamFile() {
    if (handle_ != kNoHandle) ::close(handle_);
}

bool StreamFile::write(std::string_view bytes, std::string& error) noexcept {
    while (!bytes.empty()) {
        const ssize_t n = ::write(handle_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            try {
                error = std::strerror(errno);
            } catch (...) {
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool StreamFile::close(std::string& error) noexcept {
    // Linux releases the descriptor even when close fails; never retry.
    if (handle_ == kNoHandle || ::close(std::exchange(handle_, kNoHandle)) == 0) return true;
    try {
        error = std::strerror(errno);
    } catch (...) {
    }
    return false;
}

}  // namespace qso::platform
