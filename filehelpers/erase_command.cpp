#include "filehelpers/erase_command.h"

#include <sys/stat.h>
#include <unistd.h>

namespace qso::filehelpers {

void erase_path(const std::string& path) noexcept {
    // A file without any write permission bit is read-only and stays, also
    // for root, whom unlink would not stop. A symbolic link has all bits, so
    // it goes whatever it points to.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0) return;
    // unlink removes the directory entry itself, so a symbolic link goes and
    // its target stays; on Linux it refuses directories (EISDIR), even for
    // root, so nothing can be removed recursively.
    ::unlink(path.c_str());
}

}  // namespace qso::filehelpers
