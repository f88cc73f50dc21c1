#include "filehelpers/erase_command.h"

#include "platform/file_status.h"

namespace qso::filehelpers {

void erase_path(const std::string& path) noexcept {
    // The entry itself goes: a symbolic link, never what it points to; a
    // directory is refused on every system, even for root.
    platform::remove_file(path);
}

}  // namespace qso::filehelpers
