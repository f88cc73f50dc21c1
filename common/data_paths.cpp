#include "common/data_paths.h"

#include <unistd.h>

#include <cerrno>

#include <vector>

namespace qso {

std::string data_file_path(std::string_view data_dir, std::string_view file,
                           std::string_view start_dir) {
    std::string path;
    if (!data_dir.empty() && data_dir.front() != '/' && !start_dir.empty()) {
        path.append(start_dir);
        if (path.back() != '/') path.push_back('/');
    }
    path.append(data_dir);
    path.push_back('/');
    path.append(file);
    return path;
}

std::string current_directory() {
    std::vector<char> buf(4096);
    for (;;) {
        if (::getcwd(buf.data(), buf.size())) return std::string(buf.data());
        if (errno != ERANGE) return {};
        buf.resize(buf.size() * 2);
    }
}

}  // namespace qso
