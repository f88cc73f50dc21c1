#include "restore/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "common/errors.h"

namespace qso {

std::optional<FileByteSource> FileByteSource::open(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;
    // A directory opens fine on Linux but is no file to read from.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    return FileByteSource(fd, path);
}

FileByteSource::FileByteSource(FileByteSource&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

FileByteSource& FileByteSource::operator=(FileByteSource&& other) noexcept {
    if (this != &other) {
        close_fd();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

FileByteSource::~FileByteSource() { close_fd(); }

void FileByteSource::close_fd() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::size_t FileByteSource::read(char* buf, std::size_t capacity) {
    if (fd_ < 0 || capacity == 0) return 0;
    for (;;) {
        const ssize_t n = ::read(fd_, buf, capacity);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        const int err = errno;
        throw EInOutError("Error reading " + path_ + ": " + std::system_category().message(err));
    }
}

bool FileByteSource::rewind() { return fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) == 0; }

std::size_t MemoryByteSource::read(char* buf, std::size_t capacity) {
    const std::size_t n = std::min(capacity, rest_.size());
    if (n != 0) std::memcpy(buf, rest_.data(), n);
    rest_.remove_prefix(n);
    return n;
}

}  // namespace qso
