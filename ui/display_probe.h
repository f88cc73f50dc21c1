// Whether a window can be shown at all, decided before this process creates
// any Qt GUI object, so that a run from cron, over SSH or with a platform
// that cannot start here never aborts for want of a display.
#pragma once

#include <string>
#include <vector>

struct xcb_connection_t;

namespace qso::ui {

// Decides whether the platform Qt would use (QT_QPA_PLATFORM, or the default
// for an X or Wayland display) starts and has a screen. `argc` and `argv` are
// the program's, as Qt will see them.
//
// An X connection the probe made stays open while the probe lives: an X
// server whose last client leaves resets itself, and Qt's own connection,
// made during that reset, would fail and end the program. Keep the probe
// until the application object has connected.
//
// A server that takes the connection and never answers (a stopped X server,
// a silent port) is given up after a few seconds and counts as none.
class DisplayProbe {
public:
    DisplayProbe(int argc, char** argv);
    ~DisplayProbe();
    DisplayProbe(const DisplayProbe&) = delete;
    DisplayProbe& operator=(const DisplayProbe&) = delete;

    bool available() const { return available_; }

    // The displays that took a connection and did not answer in time, as
    // the user knows them; empty when none did.
    const std::vector<std::string>& silent() const { return silent_; }

private:
    xcb_connection_t* x11_ = nullptr;
    bool available_ = false;
    std::vector<std::string> silent_;
};

}  // namespace qso::ui
