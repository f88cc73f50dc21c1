#include "common/data_paths.h"

#include "platform/directories.h"
#include "platform/paths.h"

namespace qso {

std::string data_file_path(std::string_view data_dir, std::string_view file,
                           std::string_view start_dir) {
    std::string path;
    if (!data_dir.empty() && !platform::is_absolute_path(data_dir) && !start_dir.empty()) {
        path.append(start_dir);
        if (!platform::is_separator(path.back())) path.push_back(platform::kPathSeparator);
    }
    path.append(data_dir);
    path.push_back(platform::kPathSeparator);
    path.append(file);
    return path;
}

std::string current_directory() { return platform::current_directory(); }

}  // namespace qso
