#include "store/random_access_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/errors.h"

namespace qso {

FileBytes::FileBytes(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw EInOutError(path + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        throw EInOutError(path + ": " + (err ? std::strerror(err) : "not a regular file"));
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
}

FileBytes::~FileBytes() {
    if (fd_ >= 0) ::close(fd_);
}

void FileBytes::read(std::uint64_t offset, std::size_t length, std::string& out) const {
    out.resize(length);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd_, out.data() + done, length - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EInOutError(path_ + ": " + std::strerror(errno));
        if (n == 0) throw EInOutError(path_ + ": the file ended early (was it shortened while being read?)");
        done += static_cast<std::size_t>(n);
    }
}

void MemoryBytes::read(std::uint64_t offset, std::size_t length, std::string& out) const {
    if (offset > bytes_.size() || length > bytes_.size() - offset) {
        throw EInOutError("read past the end of the data");
    }
    out.assign(bytes_.substr(static_cast<std::size_t>(offset), length));
}

}  // namespace qso
