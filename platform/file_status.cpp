#include "platform/file_status.h"

namespace qso::platform {

bool exists_but_not_regular(const std::string& path) noexcept {
    const EntryKind kind = kind_of(path);
    return kind != EntryKind::none && kind != EntryKind::regular;
}

}  // namespace qso::platform
