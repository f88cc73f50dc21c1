#include "filehelpers/pending_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

namespace qso::filehelpers {

namespace {

// A short fixed name: a long target name must not push it over NAME_MAX.
constexpr std::string_view kPrefix = ".copyhop-";
constexpr std::size_t kUniqueChars = 6;  // the XXXXXX of mkostemp

bool is_pending_name(std::string_view name) {
    if (name.size() != kPrefix.size() + kUniqueChars || name.substr(0, kPrefix.size()) != kPrefix) return false;
    for (char c : name.substr(kPrefix.size())) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

// Whether `fd` is still the file named `path`: a clean-up running at the
// same moment may have removed it between its creation and its lock.
bool still_named(int fd, const std::string& path) {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && open.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

struct DirCloser {
    void operator()(DIR* d) const noexcept { ::closedir(d); }
};

}  // namespace

PendingFile::~PendingFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

bool PendingFile::create(const std::string& dir) {
    // A few attempts: a name lost to a concurrent clean-up is simply replaced.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string name = dir + std::string(kPrefix) + std::string(kUniqueChars, 'X');
        std::vector<char> buf(name.begin(), name.end());
        buf.push_back('\0');
        UniqueFd fd(::mkostemp(buf.data(), O_CLOEXEC));
        if (!fd) return false;
        name.assign(buf.data());
        // Held by a clean-up that is about to remove it, or already removed:
        // leave it to that clean-up and take another name. A file system
        // without locks gets an unlocked file, as before.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
        if (!still_named(fd.get(), name)) continue;
        UniqueFd lock(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
        if (!lock) {
            ::unlink(name.c_str());
            return false;
        }
        fd_ = std::move(fd);
        lock_ = std::move(lock);
        path_ = std::move(name);
        return true;
    }
    return false;
}

bool PendingFile::rename_to(const std::string& target) noexcept {
    if (::rename(path_.c_str(), target.c_str()) != 0) return false;
    path_.clear();
    return true;
}

void remove_stale_pending_files(const std::string& dir) noexcept {
    try {
        std::unique_ptr<DIR, DirCloser> d(::opendir(dir.c_str()));
        if (!d) return;
        while (const dirent* e = ::readdir(d.get())) {
            if (!is_pending_name(e->d_name)) continue;
            const std::string path = dir + e->d_name;
            UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (!fd) continue;
            struct stat st {};
            // Only a lock proves that no copy is writing it any more.
            if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
                ::unlink(path.c_str());
            }
        }
    } catch (...) {
        // Only allocation can fail; the leftovers wait for the next copy.
    }
}

}  // namespace qso::filehelpers
