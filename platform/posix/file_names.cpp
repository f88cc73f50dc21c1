#include "platform/file_names.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/paths.h"

namespace qso::platform {

LinkOutcome make_hard_link(const std::string& existing, const std::string& new_name, std::string& error) noexcept {
    if (::link(existing.c_str(), new_name.c_str()) == 0) return LinkOutcome::made;
    const int err = errno;
    try {
        error = std::strerror(err);
    } catch (...) {
    }
    switch (err) {
    case EEXIST:
        return LinkOutcome::name_taken;
    case ENOENT:
        return LinkOutcome::source_missing;
    case EPERM:
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
    case EMLINK:
    case ENOSYS:
        return LinkOutcome::unsupported;
    default:
        return LinkOutcome::failed;
    }
}

bool rename_replacing(const std::string& from, const std::string& to, std::string& error) noexcept {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    const int err = errno;
    try {
        error = std::strerror(err);
    } catch (...) {
    }
    return false;
}

void sync_directory_of(const std::string& path) noexcept {
    try {
        const int dir = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return;
        ::fsync(dir);
        ::close(dir);
    } catch (...) {
    }
}

FileHold::FileHold(const std::string& path) noexcept
    : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX | LOCK_NB);
}

FileHold::~FileHold() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace qso::platform
