#include "backup/backup_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

#include "common/errors.h"
#include "common/file_status.h"
#include "common/unique_fd.h"

namespace qso {

namespace {

constexpr std::string_view kPartialMarker = ".partial-";
constexpr std::size_t kUniqueChars = 6;  // the XXXXXX of mkostemp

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

// Makes the renames and links before it durable.
void sync_directory(const std::string& dir) {
    UniqueFd d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d) ::fsync(d.get());
}

// A name for a link that does not exist yet, named like a temporary file of
// `path`, so that remove_stale() finds it if the run is killed.
std::string partial_name(const std::string& path) {
    static constexpr std::string_view kChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, kChars.size() - 1);
    std::string name = path + std::string(kPartialMarker);
    for (std::size_t i = 0; i < kUniqueChars; ++i) name += kChars[pick(random)];
    return name;
}

struct DirCloser {
    void operator()(DIR* d) const noexcept { ::closedir(d); }
};

}  // namespace

BackupFile::BackupFile(std::string target_path, std::string previous_path)
    : target_(std::move(target_path)), previous_(std::move(previous_path)), replaced_contacts_(target_) {
    // A few attempts: a name lost to another run's clean-up between its
    // creation and its lock is simply replaced.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string templ = target_ + std::string(kPartialMarker) + std::string(kUniqueChars, 'X');
        std::vector<char> name(templ.begin(), templ.end());
        name.push_back('\0');
        UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
        if (!fd) throw BackupFileError(target_, "cannot create a file beside it: " + errno_text(errno));
        // The lock marks the file as in use, so that another run does not
        // take it for a leftover of a killed one. A file system without locks
        // gets an unlocked file.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
        if (!still_named(fd.get(), name.data())) continue;
        // A second descriptor holds the lock after the file is closed for
        // writing, until it is renamed into place.
        lock_ = UniqueFd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
        fd_ = std::move(fd);
        temp_ = name.data();
        return;
    }
    throw BackupFileError(target_, "cannot create a file beside it: another run keeps removing it");
}

BackupFile::~BackupFile() {
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

void BackupFile::write(std::string_view bytes) {
    const long long start = written_;
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("Unable to write", target_, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        written_ += n;
    }
    // Start writing this block to disk now, so that the sync at the end does
    // not wait for the whole file.
    ::sync_file_range(fd_.get(), start, written_ - start, SYNC_FILE_RANGE_WRITE);
}

BackupFile::Replaced BackupFile::commit(std::uint64_t contacts) {
    // The backup holds names and addresses: it keeps the permission bits and
    // owner of the file it replaces (the target of a link, if it is one).
    struct stat old {};
    if (::stat(target_.c_str(), &old) == 0) {
        if (::fchmod(fd_.get(), old.st_mode & 07777) != 0) throw BackupFileError(target_, errno_text(errno));
        if (::geteuid() == 0) (void)!::fchown(fd_.get(), old.st_uid, old.st_gid);
    } else if (::fchmod(fd_.get(), default_file_mode()) != 0) {
        throw BackupFileError(target_, errno_text(errno));
    }
    if (::fsync(fd_.get()) != 0) fail("Unable to write", target_, errno);
    if (!fd_.close()) fail("Unable to write", target_, errno);

    Replaced replaced;
    replaced.contacts = replaced_contacts_.result();
    if (!replaced.contacts || *replaced.contacts > contacts) replaced.kept = keep_replaced();
    // A link named like the backup is replaced; what it points to stays.
    if (::rename(temp_.c_str(), target_.c_str()) != 0) throw BackupFileError(target_, errno_text(errno));
    temp_.clear();
    sync_directory(directory_of(target_));
    return replaced;
}

// At every moment one name holds the old backup whole: the target until the
// new file replaces it, and from before then the previous path. The link is
// made under a temporary name and renamed over an older previous backup, so
// that one stays whole until the new one is in place; the directory is synced
// before the new backup may replace the target.
bool BackupFile::keep_replaced() {
    const auto cannot_keep = [&](int err) {
        return BackupFileError(target_, "cannot keep it as " + previous_ + ": " + errno_text(err));
    };
    // Holding a lock on the old file keeps another run's clean-up from taking
    // the link for a leftover before it is renamed.
    UniqueFd old(::open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (old) ::flock(old.get(), LOCK_EX | LOCK_NB);

    std::string link_name;
    int err = EEXIST;
    for (int attempt = 0; attempt < 8 && err == EEXIST; ++attempt) {
        link_name = partial_name(previous_);
        err = ::link(target_.c_str(), link_name.c_str()) == 0 ? 0 : errno;
    }
    if (err == ENOENT) return false;  // gone meanwhile: nothing to keep
    if (err == 0) {
        if (::rename(link_name.c_str(), previous_.c_str()) != 0) {
            err = errno;
            ::unlink(link_name.c_str());
            throw cannot_keep(err);
        }
        // When the previous path already named the same file (a run stopped
        // between here and its own rename), rename() leaves both names.
        ::unlink(link_name.c_str());
    } else if (err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == EMLINK || err == ENOSYS) {
        // A file system without hard links: the old file moves to the previous
        // path instead, and the target is missing until the new one is
        // renamed into place.
        if (::rename(target_.c_str(), previous_.c_str()) != 0) throw cannot_keep(errno);
    } else {
        throw cannot_keep(err);
    }
    sync_directory(directory_of(previous_));
    return true;
}

void BackupFile::remove_stale(const std::string& path) {
    const std::string dir_path = directory_of(path);
    const std::string prefix = base_name_of(path) + std::string(kPartialMarker);
    std::unique_ptr<DIR, DirCloser> dir(::opendir(dir_path.c_str()));
    if (!dir) return;
    while (dirent* e = ::readdir(dir.get())) {
        std::string_view name(e->d_name);
        if (name.size() != prefix.size() + kUniqueChars || name.substr(0, prefix.size()) != prefix) continue;
        std::string entry = dir_path + "/" + std::string(name);
        UniqueFd fd(::open(entry.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (!fd) continue;
        struct stat st {};
        if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            ::unlink(entry.c_str());
        }
    }
}

std::optional<std::string> BackupFile::refusal(const std::string& target_path) {
    struct stat st {};
    if (::stat(target_path.c_str(), &st) != 0) return std::nullopt;
    if (S_ISDIR(st.st_mode)) return errno_text(EISDIR);
    if ((st.st_mode & 0222) == 0) return "it is read-only";
    return std::nullopt;
}

}  // namespace qso
