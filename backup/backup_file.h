// Writes the backup file so that the old one is never lost: the new text goes
// into a temporary file beside it, which replaces the old file only when all
// of it has been written and synced.
#pragma once

#include <string>
#include <string_view>

namespace qso {

class BackupFile {
public:
    // Creates the temporary file in the target's directory. Throws
    // EInOutError when it cannot be created.
    explicit BackupFile(std::string target_path);
    ~BackupFile();  // removes the temporary file unless committed
    BackupFile(const BackupFile&) = delete;
    BackupFile& operator=(const BackupFile&) = delete;

    // Throws EInOutError naming the target when the bytes cannot be written.
    void write(std::string_view bytes);

    // Syncs the temporary file, gives it the permission bits of the file it
    // replaces, and renames it over the target. Throws EInOutError on failure.
    void commit();

    // Removes temporary files left behind by runs that were killed. A file
    // whose writer is still running is locked and left alone.
    static void remove_stale(const std::string& target_path);

    // True when the target exists and has no write permission bits at all.
    static bool target_is_read_only(const std::string& target_path);

private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    long long written_ = 0;
};

}  // namespace qso
