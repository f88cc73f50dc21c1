// Counts the contacts of an earlier backup file as a restore would read them:
// the record ends the restore's own ADIF reader hands on. A value holding tag
// text such as "<eor>" is read as a restore reads it, so the count of a file
// agrees with the count of the same contacts written again.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string_view>

#include "platform/read_only_file.h"

namespace qso::adif {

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


}  // namespace qso::adif
