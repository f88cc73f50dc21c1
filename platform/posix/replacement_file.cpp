#include "platform/replacement_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "platform/read_only_file.h"

namespace qso::platform {

namespace {

constexpr std::size_t kUniqueChars = 6;  // the XXXXXX of mkostemp

void close_fd(int& fd) noexcept {
    if (fd >= 0) ::close(std::exchange(fd, -1));
}

// Whether `fd` is still the file named `path`: a clean-up running at the same
// moment may have removed it between its creation and its lock.
bool still_named(int fd, const std::string& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && open.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// The mode a newly created file gets from this process: 0666 less the umask.
mode_t default_file_mode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
        }
    }
    return 0644;
}

bool is_unique_suffix(std::string_view s) {
    if (s.size() != kUniqueChars) return false;
    for (char c : s) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

struct DirCloser {
    void operator()(DIR* d) const noexcept { ::closedir(d); }
};

}  // namespace

std::optional<ReplacementFile> ReplacementFile::create(std::string target, std::string temp_prefix,
                                                       std::string& error) {
    // A few attempts: a name lost to a concurrent clean-up is simply replaced.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = temp_prefix + std::string(kUniqueChars, 'X');
        std::vector<char> buf(name.begin(), name.end());
        buf.push_back('\0');
        int fd = ::mkostemp(buf.data(), O_CLOEXEC);
        if (fd < 0) {
            error = std::strerror(errno);
            return std::nullopt;
        }
        name.assign(buf.data());
        // Held by a clean-up that is about to remove it, or already removed:
        // leave it to that clean-up and take another name. A file system
        // without locks gets an unlocked file.
        if ((::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) || !still_named(fd, name)) {
            ::close(fd);
            continue;
        }
        // A second descriptor of the same open file keeps the lock until the
        // rename, after the first is closed.
        int lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (lock < 0) {
            error = std::strerror(errno);
            ::close(fd);
            ::unlink(name.c_str());
            return std::nullopt;
        }
        return ReplacementFile(std::move(target), std::move(name), fd, lock);
    }
    error = "no free temporary file name";
    return std::nullopt;
}

ReplacementFile::~ReplacementFile() {
    close_fd(handle_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
    close_fd(lock_);
}

void ReplacementFile::fail() noexcept {
    const int err = errno;
    try {
        error_ = std::strerror(err);
    } catch (...) {
    }
}

bool ReplacementFile::write(std::string_view bytes) noexcept {
    const unsigned long long start = written_;
    while (!bytes.empty()) {
        const ssize_t n = ::write(handle_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail();
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        written_ += static_cast<unsigned long long>(n);
    }
    ::sync_file_range(handle_, static_cast<off_t>(start), static_cast<off_t>(written_ - start),
                      SYNC_FILE_RANGE_WRITE);
    return true;
}

bool ReplacementFile::keep_permissions_of_target() noexcept {
    // Only a regular file's bits are kept: a link to a device or a named
    // pipe (0666, say) gives the new file the bits of a new one.
    struct stat old {};
    if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        if (::fchmod(handle_, old.st_mode & 07777) != 0) {
            fail();
            return false;
        }
        if (::geteuid() == 0) (void)!::fchown(handle_, old.st_uid, old.st_gid);
        return true;
    }
    try {
        if (::fchmod(handle_, default_file_mode()) == 0) return true;
        fail();
    } catch (...) {
        error_.clear();
    }
    return false;
}

bool ReplacementFile::take_permissions_and_time_of(const ReadOnlyFile& source) noexcept {
    struct stat src {};
    // Mode and time last: a read-only mode does not affect the open
    // descriptor, and writing would move the modification time again.
    const bool ok = ::fstat(source.native_handle(), &src) == 0 && ::fchmod(handle_, src.st_mode & 0777) == 0;
    if (ok) {
        const timespec times[2] = {{0, UTIME_OMIT}, src.st_mtim};
        if (::futimens(handle_, times) == 0) return true;
    }
    fail();
    return false;
}

bool ReplacementFile::flush_to_disk() noexcept {
    if (::fsync(handle_) == 0) return true;
    fail();
    return false;
}

bool ReplacementFile::finish_writing() noexcept {
    // On some file systems a failed write only shows up at close. Linux
    // releases the descriptor even when close fails; never retry.
    if (handle_ == kNoHandle || ::close(std::exchange(handle_, kNoHandle)) == 0) return true;
    fail();
    return false;
}

bool ReplacementFile::replace_target() noexcept {
    if (!finish_writing()) return false;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        fail();
        return false;
    }
    temp_.clear();
    close_fd(lock_);
    // Makes the rename itself durable; a failure here no longer endangers data.
    try {
        int dir = ::open(directory_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    } catch (...) {
    }
    return true;
}

void remove_stale_replacements(const std::string& temp_prefix) noexcept {
    try {
        std::size_t name_start = temp_prefix.size();
        while (name_start > 0 && !is_separator(temp_prefix[name_start - 1])) --name_start;
        const std::string dir = name_start > 0 ? temp_prefix.substr(0, name_start) : std::string("./");
        const std::string name_prefix = temp_prefix.substr(name_start);
        std::unique_ptr<DIR, DirCloser> d(::opendir(dir.c_str()));
        if (!d) return;
        while (const dirent* e = ::readdir(d.get())) {
            const std::string_view name(e->d_name);
            if (name.substr(0, name_prefix.size()) != name_prefix ||
                !is_unique_suffix(name.substr(std::min(name.size(), name_prefix.size()))))
                continue;
            const std::string path = dir + std::string(name);
            int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat st {};
            // Only a lock proves that no writer holds it any more.
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
                ::unlink(path.c_str());
            ::close(fd);
        }
    } catch (...) {
        // Only allocation can fail; the leftovers wait for the next run.
    }
}

}  // namespace qso::platform
