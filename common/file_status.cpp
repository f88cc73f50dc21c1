#include "common/file_status.h"

#include "platform/file_status.h"

namespace qso {

bool file_exists(const std::string& path) { return platform::file_exists(path); }

bool exists_but_not_regular(const std::string& path) {
    const platform::EntryKind kind = platform::kind_of(path);
    return kind != platform::EntryKind::none && kind != platform::EntryKind::regular;
}

bool is_read_only(const std::string& path) { return platform::is_read_only(path); }

std::string errno_text(int err) { return platform::errno_text(err); }

}  // namespace qso
