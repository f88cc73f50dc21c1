#include "platform/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/paths.h"

namespace qso::platform {

std::optional<FileIdentity> identity_of(const std::string& path) noexcept {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::string final_path_of(const std::string& path) {
    // As many links as the system itself follows in one lookup.
    constexpr int kMostLinks = 40;
    std::string at = path;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return path;
        target.resize(static_cast<std::size_t>(n));
        at = target.front() == '/' ? target : directory_of(at) + target;
    }
    return path;
}

EntryKind kind_of(const std::string& path) noexcept {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return EntryKind::none;
    if (S_ISREG(st.st_mode)) return EntryKind::regular;
    return S_ISDIR(st.st_mode) ? EntryKind::directory : EntryKind::other;
}

std::optional<std::string> lookup_failure(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 || errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    return std::string(std::strerror(errno));
}

bool file_exists(const std::string& path) noexcept {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool is_read_only(const std::string& path) noexcept {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

bool may_write(const std::string& path) noexcept {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool entry_is_read_only(const std::string& path) noexcept {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

bool remove_file(const std::string& path) noexcept {
    // unlink removes the directory entry itself, so a symbolic link goes and
    // its target stays; on Linux it refuses directories (EISDIR), even for
    // root.
    return ::unlink(path.c_str()) == 0;
}

std::string errno_text(int err) { return std::strerror(err); }

}  // namespace qso::platform
