#include "platform/directories.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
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

std::vector<std::string> names_in_directory(const std::string& dir) {
    struct Closer {
        void operator()(DIR* d) const noexcept { ::closedir(d); }
    };
    std::vector<std::string> names;
    const std::unique_ptr<DIR, Closer> d(::opendir(dir.c_str()));
    if (!d) return names;
    while (const dirent* e = ::readdir(d.get())) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    return names;
}

}  // namespace qso::platform
