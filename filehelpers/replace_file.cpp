#include "filehelpers/replace_file.h"

#include "filehelpers/unique_fd.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <utility>
#include <vector>

namespace qso::filehelpers {

namespace {

// A temporary file that is removed again unless it was renamed into place.
class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates a fresh, uniquely named file in `dir` (which ends with '/').
    bool create(const std::string& dir) {
        // A short fixed name: a long target name must not push it over NAME_MAX.
        std::string name = dir + ".copyhop-XXXXXX";
        std::vector<char> buf(name.begin(), name.end());
        buf.push_back('\0');
        int fd = ::mkostemp(buf.data(), O_CLOEXEC);
        if (fd < 0) return false;
        fd_ = UniqueFd(fd);
        path_.assign(buf.data());
        return true;
    }

    int fd() const noexcept { return fd_.get(); }
    bool close() noexcept { return fd_.close(); }

    bool rename_to(const std::string& target) noexcept {
        if (::rename(path_.c_str(), target.c_str()) != 0) return false;
        path_.clear();
        return true;
    }

private:
    UniqueFd fd_;
    std::string path_;
};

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
    if (::stat(target.c_str(), &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)
        return false;

    const std::string dir = directory_of(target);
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
