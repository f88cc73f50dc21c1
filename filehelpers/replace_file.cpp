#include "filehelpers/replace_file.h"

#include "filehelpers/pending_file.h"
#include "common/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>

namespace qso::filehelpers {

namespace {

bool write_all(int fd, const char* data, std::size_t size) noexcept {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool copy_bytes(int from, int to) noexcept {
    std::array<char, 64 * 1024> buf;
    for (;;) {
        ssize_t n = ::read(from, buf.data(), buf.size());
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (!write_all(to, buf.data(), static_cast<std::size_t>(n))) return false;
    }
}

// The directory part of `path`, with its trailing '/'; "./" when there is none.
std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// Makes the rename itself durable; a failure here no longer endangers data.
void sync_directory(const std::string& dir) noexcept {
    UniqueFd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d) ::fsync(d.get());
}

bool replace_file_impl(const std::string& source, const std::string& target) {
    // O_NONBLOCK so that a FIFO given as the source cannot hang the open.
    UniqueFd in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!in) return false;
    struct stat src {};
    if (::fstat(in.get(), &src) != 0 || !S_ISREG(src.st_mode)) return false;

    // Two names of one file (the same directory twice, a hard or symbolic
    // link): writing would only risk the file, so leave it alone.
    struct stat dst {};
    const bool target_exists = ::stat(target.c_str(), &dst) == 0;
    if (target_exists && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) return false;
    // A target without any write permission bit is read-only, for root too:
    // the rename would replace it, since it needs only the directory.
    if (target_exists && (dst.st_mode & 0222) == 0) return false;

    const std::string dir = directory_of(target);
    remove_stale_pending_files(dir);
    PendingFile tmp;
    if (!tmp.create(dir)) return false;
    if (!copy_bytes(in.get(), tmp.fd())) return false;

    // Mode and time last: a read-only mode does not affect the open
    // descriptor, and writing would move the modification time again.
    const timespec times[2] = {{0, UTIME_OMIT}, src.st_mtim};
    if (::fchmod(tmp.fd(), src.st_mode & 0777) != 0) return false;
    if (::futimens(tmp.fd(), times) != 0) return false;
    if (::fsync(tmp.fd()) != 0) return false;
    if (!tmp.close()) return false;
    if (!tmp.rename_to(target)) return false;
    sync_directory(dir);
    return true;
}

}  // namespace

bool replace_file(const std::string& source, const std::string& target) noexcept {
    try {
        return replace_file_impl(source, target);
    } catch (...) {
        // Only allocation can throw; the guards have already cleaned up.
        return false;
    }
}

}  // namespace qso::filehelpers
