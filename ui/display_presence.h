// Whether a window could be shown at all, asked of the environment and the
// display servers' sockets only: no toolkit is loaded for the answer, so a
// run from cron, a timer or SSH starts as fast as a program without windows.
// A server that takes the connection and never answers (a stopped X server,
// a port that accepts and stays silent) is given up after a few seconds.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qso::ui {

// What a display server does when asked.
enum class DisplayReach { none, answers, silent };

// Displays that took a connection and did not answer in time, each as the
// user knows it ("the X display :5"); filled by the checks below.
using SilentDisplays = std::vector<std::string>;

// Whether a platform Qt would try (QT_QPA_PLATFORM, or by default an X or a
// Wayland display) could start: false only when it surely cannot. Qt reads
// the names without regard to case, ignores what follows a colon (the
// platform's options) and tries the names of a list such as "wayland;xcb"
// in turn. `x11_reachable` answers for the X display named by DISPLAY; a
// silent Wayland display is added to `silent`.
bool some_platform_could_start(const std::function<bool()>& x11_reachable, SilentDisplays& silent);

// Whether the X server that DISPLAY names answers: none when DISPLAY is
// unset or empty, or names a display on this machine (":0", "unix:0.1",
// "unix/:0") whose socket accepts no connection, or a host:number that
// takes no TCP connection; silent when a local server takes the connection
// and says nothing within a few seconds, or a host does not take it in that
// time; answers when a local server replies, a host takes the connection,
// and for any name this check cannot read: only a client can ask those.
DisplayReach x11_display_reach(std::string_view display);

// The two together: false when surely no window can be shown.
bool display_may_answer(SilentDisplays& silent);

// What the user is told of displays that did not answer: "the X display :5
// does not answer (connections are taken but nothing comes back: a stopped
// server?)".
std::string silent_displays_text(const SilentDisplays& silent);

}  // namespace qso::ui
