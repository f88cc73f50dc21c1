// Counts the contacts of an earlier backup file as a restore would read them:
// the record ends the restore's own ADIF reader hands on. A value holding tag
// text such as "<eor>" is read as a restore reads it, so the count of a file
// agrees with the count of the same contacts written again.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/read_only_file.h"

namespace qso {

// The records the reader finds in `file`, read from its start; nullopt when
// a read fails, the reader fails (a length beyond its range), or `stop` is
// requested.
std::optional<std::uint64_t> count_record_ends(platform::ReadOnlyFile& file, std::stop_token stop = {});

// The contacts of the backup file that a run is about to replace, counted on
// a second thread while the new backup is written, so that the count costs
// little time on a machine with more than one core.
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
