#include "platform/directories.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace qso::platform {

std::string current_directory() {
    std::vector<char> buf(4096);
    for (;;) {
        if (::getcwd(buf.data(), buf.size())) return std::string(buf.data());
        if (errno != ERANGE) return {};
        buf.resize(buf.size() * 2);
    }
}

bool change_directory(const std::string& path) noexcept { return ::chdir(path.c_str()) == 0; }

}  // namespace qso::platform
