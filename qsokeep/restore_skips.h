// Which backed-up contacts a restore will leave out, counted as the writer
// judges each record it writes (build_adif_record()), by the rule the restore
// drops records by (restore_verdict()), so that a run without a display can
// say so. The backup itself keeps them all.
#pragma once

#include <cstdint>
#include <string>

#include "adif/adif_reader.h"
#include "adif/restore_rules.h"

namespace qso {

class RestoreSkips final : public adif::RecordSink {
public:
    // One record, as the writer judged it.
    void count(adif::RestoreVerdict verdict) noexcept {
        ++records_;
        without_callsign_ += verdict.has_callsign ? 0 : 1;
        with_bad_time_ += verdict.has_usable_time ? 0 : 1;
        skipped_ += verdict.keeps() ? 0 : 1;
    }

    // One record as the reader hands it to a restore, judged by the same
    // rule on its callsign and time, line breaks restored.
    void store_record(adif::CapturedValues& values) override;

    std::uint64_t records() const noexcept { return records_; }
    std::uint64_t skipped() const noexcept { return skipped_; }
    std::uint64_t without_callsign() const noexcept { return without_callsign_; }
    std::uint64_t with_bad_time() const noexcept { return with_bad_time_; }

    // One line that says how many contacts a restore would leave out and
    // why; empty text when there are none.
    std::string summary() const;

private:
    std::string call_, time_;  // reused for the values' restored line breaks
    std::uint64_t records_ = 0;
    std::uint64_t skipped_ = 0;
    std::uint64_t without_callsign_ = 0;
    std::uint64_t with_bad_time_ = 0;
};

}  // namespace qso
