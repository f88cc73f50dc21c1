// Which backed-up contacts a restore will leave out, found by reading the new
// backup back with the restore's own reader while it is written, so that a
// run without a display can say so. The backup itself keeps them all.
#pragma once

#include <cstdint>
#include <string>

#include "adif/adif_reader.h"

namespace qso {

class RestoreSkips final : public RecordSink {
public:
    // One record as the reader hands it to a restore. The restore leaves it
    // out when its call value is empty, or its time_on value, its line breaks
    // restored, is not 4 or 6 characters long.
    void store_record(CapturedValues& values) override;

    std::uint64_t records() const noexcept { return records_; }
    std::uint64_t skipped() const noexcept { return skipped_; }
    std::uint64_t without_callsign() const noexcept { return without_callsign_; }
    std::uint64_t with_bad_time() const noexcept { return with_bad_time_; }

    // One line that says how many contacts a restore would leave out and
    // why; empty text when there are none.
    std::string summary() const;

private:
    std::string time_;  // reused for the time's restored line breaks
    std::uint64_t records_ = 0;
    std::uint64_t skipped_ = 0;
    std::uint64_t without_callsign_ = 0;
    std::uint64_t with_bad_time_ = 0;
};

}  // namespace qso
