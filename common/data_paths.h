// Where the log and its backup live, built from the data directory argument.
#pragma once

#include <string>
#include <string_view>

namespace qso {

inline constexpr std::string_view kTableFileName = "Contacts.DB";
inline constexpr std::string_view kBackupFileName = "SysBackup.adi";
// Where qsokeep keeps the backup it replaced when the new one holds fewer
// contacts.
inline constexpr std::string_view kPreviousBackupFileName = "SysBackup.prev.adi";

// The data directory joined with `file` by one separator ('/'; on Windows one
// backslash). A relative directory is resolved against `start_dir` (the
// directory the program was started in) so that it is applied once only; a
// directory ending in a separator gives two in a row, kept as they are.
std::string data_file_path(std::string_view data_dir, std::string_view file,
                           std::string_view start_dir);

// The current working directory, or empty text when it cannot be read.
std::string current_directory();

}  // namespace qso
