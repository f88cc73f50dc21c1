// Whether a window can be shown at all, decided before this process creates
// any Qt GUI object, so that a run from cron, over SSH or with a platform
// that cannot start here never aborts for want of a display.
#pragma once

namespace qso::ui {

// True when the platform Qt would use (QT_QPA_PLATFORM, or the default for
// an X or Wayland display) starts and has a screen. `argc` and `argv` are the
// program's, as Qt will see them.
bool display_available(int argc, char** argv);

}  // namespace qso::ui
