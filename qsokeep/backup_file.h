// Writes the backup file so that the old one is never lost: the new text goes
// into a temporary file beside it, which replaces the old file only when all
// of it has been written and synced. When the new backup holds fewer contacts
// than the old one, the old one is kept under a second name first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qsokeep/replaced_backup_count.h"
#include "common/errors.h"
#include "platform/replacement_file.h"

namespace qso {

// The backup file cannot be opened or replaced. The message is the headline
// ("Unable to open PATH"), a colon and the reason; a window shows the
// headline alone.
class BackupFileError : public EInOutError {
public:
    BackupFileError(const std::string& path, std::string reason)
        : EInOutError("Unable to open " + path + ": " + reason),
          headline_("Unable to open " + path),
          reason_(std::move(reason)) {}
    const std::string& headline() const noexcept { return headline_; }
    const std::string& reason() const noexcept { return reason_; }

private:
    std::string headline_;
    std::string reason_;
};

class BackupFile {
public:
    // Creates the temporary file in the target's directory and starts
    // counting the contacts of the file it is to replace. `previous_path` is
    // where that file is kept when the new one holds fewer contacts. Throws
    // BackupFileError when the temporary file cannot be created.
    BackupFile(std::string target_path, std::string previous_path);
    ~BackupFile();  // removes the temporary file unless committed
    BackupFile(const BackupFile&) = delete;
    BackupFile& operator=(const BackupFile&) = delete;

    // Throws EInOutError naming the target when the bytes cannot be written.
    void write(std::string_view bytes);

    // Where the new file is being written, until commit() renames it.
    const std::string& new_file_path() const { return file_->temp_path(); }

    // What commit found in the file it replaced.
    struct Replaced {
        // The records a restore reads in it, exact when more than the new
        // backup's; none when it could not be read to count them.
        std::optional<std::uint64_t> contacts;
        bool kept = false;  // it now lives on under the previous path
    };

    // Syncs the temporary file, gives it the permission bits of the file it
    // replaces, and renames it over the target. When the file it replaces
    // holds more contacts than `contacts` (or cannot be read to count them),
    // that file first gets the previous path as a second name, replacing an
    // older file there, unless that one is read-only: the target is then
    // left as it was (EInOutError). Throws BackupFileError when the target
    // cannot be replaced or kept, EInOutError when the bytes cannot be
    // written. `contacts` are the records a restore reads in the new file,
    // counted like those of the file it replaces.
    Replaced commit(std::uint64_t contacts);

    // Removes temporary files left behind by runs that were killed, beside
    // `path` (the target or the previous path). A file whose writer is still
    // running is locked and left alone.
    static void remove_stale(const std::string& path);

    // Why the target must not or cannot be replaced: it has no write
    // permission bits at all (read-only), or it is a directory.
    static std::optional<std::string> refusal(const std::string& target_path);

private:
    // Gives the file at the target the previous path as a second name; false
    // when there is no file to keep any more.
    bool keep_replaced();

    std::string target_;
    std::string previous_;
    std::optional<platform::ReplacementFile> file_;
    BackgroundRecordEndCount replaced_contacts_;
};

}  // namespace qso
