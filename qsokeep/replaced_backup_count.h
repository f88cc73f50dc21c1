// The contacts of the backup a run is about to replace, counted as a
// restore would read them while the new backup is written: whether the new
// backup holds fewer contacts than the one it replaces decides whether that
// one is kept as SysBackup.prev.adi.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "platform/read_only_file.h"

namespace qso {

// The contacts of the backup file that a run is about to replace. Its
// record-end tags are counted on a second thread while the new backup is
// written; only when they are more than the new backup's records is the file
// read as a restore reads it, to count exactly.
class BackgroundRecordEndCount {
public:
    // Starts counting the regular file at `path` (through a link), if there
    // is one.
    explicit BackgroundRecordEndCount(std::string path);
    BackgroundRecordEndCount(const BackgroundRecordEndCount&) = delete;
    BackgroundRecordEndCount& operator=(const BackgroundRecordEndCount&) = delete;

    // The records a restore reads in the file at the path now (counted again
    // if it is not the one counted, changed or replaced meanwhile): exact
    // when they are more than `limit`, otherwise a number no higher than
    // `limit`. 0 when there is no regular file, nullopt when it cannot be
    // read to its end.
    std::optional<std::uint64_t> result(std::uint64_t limit);

private:
    std::string path_;
    std::optional<platform::FileStamp> counted_;  // the file the thread counts
    std::optional<std::uint64_t> tags_;  // its record-end tags
    // Last, so it is asked to stop and joined before the rest goes.
    std::jthread thread_;
};

}  // namespace qso
