#include "backup/backup_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <vector>

#include "common/errors.h"
#include "common/file_status.h"

namespace qso {

namespace {

constexpr std::string_view kPartialMarker = ".partial-";

std::string directory_of(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_name_of(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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

[[noreturn]] void fail(const std::string& what, const std::string& path, int err) {
    throw EInOutError(what + " " + path + ": " + errno_text(err));
}

}  // namespace

BackupFile::BackupFile(std::string target_path) : target_(std::move(target_path)) {
    std::string templ = target_ + std::string(kPartialMarker) + "XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) fail("Unable to create a temporary file for", target_, errno);
    temp_ = name.data();
    // Marks the file as in use, so that another run does not take it for a
    // leftover of a killed one.
    ::flock(fd_, LOCK_EX | LOCK_NB);
}

BackupFile::~BackupFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

void BackupFile::write(std::string_view bytes) {
    const long long start = written_;
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Unable to write", target_, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        written_ += n;
    }
    // Start writing this block to disk now, so that the sync at the end does
    // not wait for the whole file.
    ::sync_file_range(fd_, start, written_ - start, SYNC_FILE_RANGE_WRITE);
}

void BackupFile::commit() {
    // The backup holds names and addresses: it keeps the permission bits and
    // owner of the file it replaces (the target of a link, if it is one).
    struct stat old {};
    if (::stat(target_.c_str(), &old) == 0) {
        if (::fchmod(fd_, old.st_mode & 07777) != 0) fail("Unable to set the mode of", target_, errno);
        if (::geteuid() == 0) (void)!::fchown(fd_, old.st_uid, old.st_gid);
    } else if (::fchmod(fd_, default_file_mode()) != 0) {
        fail("Unable to set the mode of", target_, errno);
    }
    if (::fsync(fd_) != 0) fail("Unable to write", target_, errno);
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("Unable to write", target_, errno);
    // A link named like the backup is replaced; what it points to stays.
    if (::rename(temp_.c_str(), target_.c_str()) != 0) fail("Unable to replace", target_, errno);
    temp_.clear();
    int dir = ::open(directory_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void BackupFile::remove_stale(const std::string& target_path) {
    const std::string dir_path = directory_of(target_path);
    const std::string prefix = base_name_of(target_path) + std::string(kPartialMarker);
    DIR* dir = ::opendir(dir_path.c_str());
    if (!dir) return;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name(e->d_name);
        if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) continue;
        std::string path = dir_path + "/" + std::string(name);
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlink(path.c_str());
        }
        ::close(fd);
    }
    ::closedir(dir);
}

bool BackupFile::target_is_read_only(const std::string& target_path) {
    struct stat st {};
    return ::stat(target_path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

}  // namespace qso
