// A new version of a file, written under a temporary name beside it and put
// in its place only when complete and on disk. Until replace_target() the old
// file is untouched, and a ReplacementFile that never got there removes its
// temporary file: the old file survives every failure, a killed process
// included (the next run removes what it left, remove_stale_replacements).
// Used by qsokeep's backup file and by copyhop's copy.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/native_handle.h"

namespace qso::platform {

class ReadOnlyFile;

class ReplacementFile {
public:
    // Creates `temp_prefix` followed by six random letters and digits;
    // `temp_prefix` is a whole path prefix in the target's directory. The
    // file is held while this object lives (locked on POSIX, open without
    // delete sharing on Windows), so that no clean-up takes it for a
    // leftover. nullopt when it cannot be created; `error` says why.
    static std::optional<ReplacementFile> create(std::string target, std::string temp_prefix,
                                                 std::string& error);

    ReplacementFile(ReplacementFile&& other) noexcept;
    ReplacementFile& operator=(ReplacementFile&&) = delete;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();  // removes the temporary file unless it replaced the target

    // Appends `bytes`, and starts writing them to disk in the background
    // where the system allows it, so that flush_to_disk() does not wait for
    // the whole file.
    bool write(std::string_view bytes) noexcept;

    // The new file keeps what guards the old one: on POSIX its permission
    // bits (and, for root, its owner), the target of a link followed; 0666
    // less the umask when there is no old regular file (none, or a link to
    // a device or a named pipe). On Windows its hidden,
    // system, archive and not-indexed attributes. The read-only attribute is
    // never carried over: a read-only target is refused before.
    bool keep_permissions_of_target() noexcept;

    // The new file takes `source`'s permission bits (POSIX) or attributes,
    // read-only included (Windows), and its modification time. Call it after
    // the last write.
    bool take_permissions_and_time_of(const ReadOnlyFile& source) noexcept;

    // Writes everything to the disk itself (fsync, FlushFileBuffers).
    bool flush_to_disk() noexcept;

    // Closes the file for writing (a failed write may only show here); on
    // POSIX the lock stays until the rename. replace_target() does it too.
    bool finish_writing() noexcept;

    // Closes the file and renames it over the target (rename on POSIX, then
    // the directory synced; MoveFileExW with MOVEFILE_REPLACE_EXISTING and
    // MOVEFILE_WRITE_THROUGH on Windows). A symbolic link named like the
    // target is replaced, never what it points to.
    bool replace_target() noexcept;

    // The system's text for the last failure.
    const std::string& error_text() const noexcept { return error_; }
    const std::string& temp_path() const noexcept { return temp_; }

private:
    ReplacementFile(std::string target, std::string temp, NativeHandle handle, NativeHandle lock) noexcept
        : target_(std::move(target)), temp_(std::move(temp)), handle_(handle), lock_(lock) {}
    void fail() noexcept;  // records the system's last error as error_

    std::string target_;
    std::string temp_;
    NativeHandle handle_ = kNoHandle;
    NativeHandle lock_ = kNoHandle;  // POSIX: holds the lock past the close
    unsigned long long written_ = 0;
    std::string error_;
};

// Removes the files named `temp_prefix` and six letters or digits that killed
// runs left behind. One that a running writer still holds is left alone.
void remove_stale_replacements(const std::string& temp_prefix) noexcept;

}  // namespace qso::platform
