// Whether a window could be shown at all, asked of the environment and the
// display servers' sockets only: no toolkit is loaded for the answer, so a
// run from cron, a timer or SSH starts as fast as a program without windows.
#pragma once

#include <functional>
#include <string_view>

namespace qso::ui {

// Whether a platform Qt would try (QT_QPA_PLATFORM, or by default an X or a
// Wayland display) could start: false only when it surely cannot. Qt reads
// the names without regard to case, ignores what follows a colon (the
// platform's options) and tries the names of a list such as "wayland;xcb"
// in turn. `x11_reachable` answers for the X display named by DISPLAY.
bool some_platform_could_start(const std::function<bool()>& x11_reachable);

// Whether the X server that DISPLAY names could answer, told from its socket:
// false when DISPLAY is unset or empty, or names a display on this machine
// (":0", "unix:0.1", "unix/:0") whose socket accepts no connection; true for
// any other name (a server over the network), which only a client can ask.
bool x11_display_could_answer(std::string_view display);

// The two together: false when surely no window can be shown.
bool display_may_answer();

}  // namespace qso::ui
