// Counts the contacts of an earlier backup file as a restore would read them:
// the record ends the restore's own ADIF reader hands on. A value holding tag
// text such as "<eor>" is read as a restore reads it, so the count of a file
// agrees with the count of the same contacts written again.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "platform/read_only_file.h"

namespace qso {

// The records the reader finds in `file`, read from its start; nullopt when
// a read fails, the reader fails (a length beyond its range), or `stop` is
// requested.
std::optional<std::uint64_t> count_record_ends(platform::ReadOnlyFile& file, std::stop_token stop = {});

// Counts the record-end tags of a file cheaply, without reading it as ADIF:
// every "<eor" in some letter case. Each record end a restore reads is one
// of them, so the count is never below the records; a value holding that
// text makes it higher.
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

// The record-end tags in `file`, read from its start; nullopt when a read
// fails or `stop` is requested.
std::optional<std::uint64_t> count_record_end_tags(platform::ReadOnlyFile& file, std::stop_token stop = {});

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
