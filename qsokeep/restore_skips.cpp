/*
 * Judges each record the reader hands back by the restore's callsign and time rule, and turns the
 * counts into one line for a run without a display.
 */
#include "qsokeep/restore_skips.h"

#include "adif/import_conversions.h"

namespace qso {

namespace {

std::string contacts(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " contact" : " contacts"); }

}  // namespace

void RestoreSkips::store_record(adif::CapturedValues& values) {
    // The values are judged with line breaks restored, as a restore stores them; call_ and time_
    // are the buffers for that.
    count(adif::restore_verdict(adif::restore_line_breaks(values[Column::Callsign], call_),
                          adif::restore_line_breaks(values[Column::Time], time_)));
}

std::string RestoreSkips::summary() const {
    if (skipped_ == 0) return {};
    std::string text = "A restore of this backup would skip ";
    text.append(contacts(skipped_)).append(":");
    if (without_callsign_ > 0) text.append(" ").append(std::to_string(without_callsign_)).append(" without a callsign");
    // The comma appears only when both reasons are listed, as in "2 without a callsign, 1 whose
    // time…".
    if (without_callsign_ > 0 && with_bad_time_ > 0) text.append(",");
    if (with_bad_time_ > 0) {
        text.append(" ").append(std::to_string(with_bad_time_));
        text.append(" whose time is not 4 or 6 characters long once its colons are removed");
    }
    text.append(". The backup holds them all.");
    return text;
}

}  // namespace qso
