/*
 * Opens the backup only as a regular file and hands its bytes to the reader.
 */
#include "qsoreplay/backup_source.h"

#include <utility>

#include "common/errors.h"

namespace qso {

std::optional<BackupSource> BackupSource::open(const std::string& path, std::string& error) {
    std::optional<platform::ReadOnlyFile> file = platform::ReadOnlyFile::open_regular(path, &error);
    // open_regular has already filled `error` with the reason.
    if (!file) return std::nullopt;
    return BackupSource(std::move(*file), path);
}

std::size_t BackupSource::read(char* buf, std::size_t capacity) {
    if (const std::optional<std::size_t> n = file_.read(buf, capacity)) return *n;
    // A failed read throws instead of returning a count, so it cannot look like the file's end.
    throw EInOutError("Error reading " + path_ + ": " + file_.error_text());
}

}  // namespace qso
