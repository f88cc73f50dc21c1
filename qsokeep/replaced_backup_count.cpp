#include "qsokeep/replaced_backup_count.h"

#include <system_error>
#include <utility>

#include "adif/record_end_count.h"
#include "platform/file_status.h"
#include "platform/read_only_file.h"

namespace qso {

namespace {

// Opens `path` for counting: a regular file only, so that a named pipe
// cannot hang it.
std::optional<platform::ReadOnlyFile> open_for_count(const std::string& path) {
    return platform::ReadOnlyFile::open_regular(path);
}

}  // namespace

BackgroundRecordEndCount::BackgroundRecordEndCount(std::string path) : path_(std::move(path)) {
    std::optional<platform::ReadOnlyFile> file = open_for_count(path_);
    if (!file) return;
    counted_ = file->stamp();
    if (!counted_) return;
    try {
        thread_ = std::jthread([this, file = std::move(*file)](std::stop_token stop) mutable {
            tags_ = adif::count_record_end_tags(file, stop);
        });
    } catch (const std::system_error&) {
        counted_.reset();  // no thread to be had: result() counts instead
    }
}

std::optional<std::uint64_t> BackgroundRecordEndCount::result(std::uint64_t limit) {
    if (thread_.joinable()) thread_.join();
    std::optional<platform::ReadOnlyFile> file = open_for_count(path_);
    if (!file) {
        // No file, or plainly no regular file: nothing to count. There is a
        // regular file that cannot be opened: its contacts are unknown.
        return platform::kind_of(path_) == platform::EntryKind::regular ? std::nullopt
                                                                         : std::optional<std::uint64_t>(0);
    }
    const std::optional<platform::FileStamp> now = file->stamp();
    if (!now) return std::nullopt;
    const std::optional<std::uint64_t> tags =
        counted_ && *counted_ == *now ? tags_ : adif::count_record_end_tags(*file);
    // Every record end a restore reads is one of these tags, so a file with
    // no more of them than `limit` holds no more records: the reading is
    // spared.
    if (tags && *tags <= limit) return tags;
    return adif::count_record_ends(*file);
}

}  // namespace qso
