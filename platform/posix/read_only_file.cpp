#include "platform/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace qso::platform {

std::optional<ReadOnlyFile> ReadOnlyFile::open(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;
    ReadOnlyFile file(fd);
    // A directory opens fine on Linux but is no file to read from.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
    return file;
}

std::optional<ReadOnlyFile> ReadOnlyFile::open_regular(const std::string& path, std::string* error) {
    // O_NONBLOCK so that a FIFO cannot hang the open; it has no effect on
    // the reads of a regular file.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return std::nullopt;
    }
    ReadOnlyFile file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        if (error) *error = std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        if (error) *error = "not a regular file";
        return std::nullopt;
    }
    return file;
}

namespace {

// The bytes a read call delivered, the call made again after an interruption;
// nullopt with `error` set when it failed.
template <class ReadCall>
std::optional<std::size_t> finished_read(ReadCall read_call, std::string& error) noexcept {
    for (;;) {
        const ssize_t n = read_call();
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        try {
            error = std::strerror(errno);
        } catch (...) {
        }
        return std::nullopt;
    }
}

}  // namespace

void ReadOnlyFile::close() noexcept {
    if (handle_ != kNoHandle) ::close(std::exchange(handle_, kNoHandle));
}

std::optional<std::size_t> ReadOnlyFile::read(char* buf, std::size_t capacity) noexcept {
    if (handle_ == kNoHandle || capacity == 0) return 0;
    return finished_read([&] { return ::read(handle_, buf, capacity); }, error_);
}

bool ReadOnlyFile::rewind() noexcept {
    return handle_ != kNoHandle && ::lseek(handle_, 0, SEEK_SET) == 0;
}

std::optional<std::size_t> ReadOnlyFile::read_at(std::uint64_t offset, char* buf, std::size_t capacity) noexcept {
    if (handle_ == kNoHandle || capacity == 0) return 0;
    return finished_read([&] { return ::pread(handle_, buf, capacity, static_cast<off_t>(offset)); }, error_);
}

std::optional<FileIdentity> ReadOnlyFile::identity() const noexcept {
    struct stat st {};
    if (handle_ == kNoHandle || ::fstat(handle_, &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<FileStamp> ReadOnlyFile::stamp() const noexcept {
    struct stat st {};
    if (handle_ == kNoHandle || ::fstat(handle_, &st) != 0) return std::nullopt;
    return FileStamp{{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
                     static_cast<std::uint64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::optional<std::uint64_t> ReadOnlyFile::size() noexcept {
    struct stat st {};
    if (handle_ == kNoHandle || ::fstat(handle_, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace qso::platform
