#include "common/file_status.h"

#include <sys/stat.h>

#include <cstring>

namespace qso {

bool file_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string errno_text(int err) { return std::strerror(err); }

}  // namespace qso
