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
    // The path of `name` in this directory, as UTF-8 text.
    std::string file(std::string_view name) const;

private:
    std::filesystem::path path_;
};

// Paths are UTF-8 text, on Windows too (not the ANSI code page).
std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);
std::filesystem::path utf8_path(std::string_view path);

}  // namespace qso::test
