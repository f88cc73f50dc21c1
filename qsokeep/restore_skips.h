// Which backed-up contacts a restore will leave out, counted while the backup
// is written so that a run without a display can say so. The backup itself
// keeps them all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qso {

class RestoreSkips {
public:
    // Looks at one record as build_adif_record() made it. A restore leaves
    // it out when the call value it reads back is empty, or the time_on value
    // it reads back is not 4 or 6 bytes long (the control bytes that reading
    // drops left out).
    void check(std::string_view record) noexcept;

    std::uint64_t skipped() const noexcept { return skipped_; }
    std::uint64_t without_callsign() const noexcept { return without_callsign_; }
    std::uint64_t with_bad_time() const noexcept { return with_bad_time_; }

    // One line that says how many contacts a restore would leave out and
    // why; empty text when there are none.
    std::string summary() const;

private:
    std::uint64_t skipped_ = 0;
    std::uint64_t without_callsign_ = 0;
    std::uint64_t with_bad_time_ = 0;
};

}  // namespace qso
