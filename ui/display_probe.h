// Whether a window can be shown at all, decided before any Qt GUI object
// exists, so that a run from cron or over SSH never aborts for want of a
// display.
#pragma once

namespace qso::ui {

bool display_available();

}  // namespace qso::ui
