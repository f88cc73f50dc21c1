// A fresh directory under the system's temporary folder, removed with all it
// holds when the object goes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qso::test {

class TempDir {
public:
    explicit TempDir(std::string_view name_hint = "qso");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(std::string_view name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);

}  // namespace qso::test
