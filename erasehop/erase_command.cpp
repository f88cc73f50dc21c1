#include "erasehop/erase_command.h"

#include "platform/file_status.h"

namespace qso::filehelpers {

void erase_path(const std::string& path) noexcept {
    // A read-only file stays: on POSIX one without any write permission bit,
    // also for root, whom unlink would not stop; on Windows one with the
    // read-only attribute. A symbolic link is asked about itself, so it goes
    // whatever it points to.
    if (platform::entry_is_read_only(path)) return;
    // The entry itself goes: a symbolic link, never what it points to; a
    // directory is refused on every system, even for root.
    platform::remove_file(path);
}

}  // namespace qso::filehelpers
