// Counts the contacts of an earlier backup file cheaply, without parsing it:
// every record ends with "<eor" in some letter case, so the number of those
// is the number of records. A value that itself holds that text makes the
// count higher, never lower, which errs on the side of keeping a backup.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "platform/read_only_file.h"

namespace qso {

class RecordEndCounter {
public:
    // Counts the record ends in `bytes`, the next block of the file. One that
    // is split between blocks counts once, whatever the block sizes.
    void feed(std::string_view bytes) noexcept;
    std::uint64_t count() const noexcept { return count_; }

private:
    std::uint64_t count_ = 0;
    std::size_t matched_ = 0;  // bytes of "<eor" that end the data so far
};

// The record ends in `file`, read from its current position to its end;
// nullopt when a read fails or `stop` is requested.
std::optional<std::uint64_t> count_record_ends(platform::ReadOnlyFile& file, std::stop_token stop = {});

// The contacts of the backup file that a run is about to replace, counted on
// a second thread while the new backup is written, so that the count costs
// no time on a machine with more than one core.
class BackgroundRecordEndCount {
public:
    // Starts counting the regular file at `path` (through a link), if there
    // is one.
    explicit BackgroundRecordEndCount(std::string path);
    BackgroundRecordEndCount(const BackgroundRecordEndCount&) = delete;
    BackgroundRecordEndCount& operator=(const BackgroundRecordEndCount&) = delete;

    // The record ends of the file at the path now, counted again if it is not
    // the one counted (changed or replaced meanwhile): 0 when there is no
    // regular file, nullopt when it cannot be read to its end.
    std::optional<std::uint64_t> result();

private:
    std::string path_;
    std::optional<platform::FileStamp> counted_;  // the file the thread counts
    std::optional<std::uint64_t> count_;
    // Last, so it is asked to stop and joined before the rest goes.
    std::jthread thread_;
};

}  // namespace qso
