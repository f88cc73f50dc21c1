#include "filehelpers/erase_command.h"

#include <unistd.h>

namespace qso::filehelpers {

void erase_path(const std::string& path) noexcept {
    // unlink removes the directory entry itself, so a symbolic link goes and
    // its target stays; on Linux it refuses directories (EISDIR), even for
    // root, so nothing can be removed recursively.
    ::unlink(path.c_str());
}

}  // namespace qso::filehelpers
