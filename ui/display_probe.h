// Whether a window can be shown at all, decided before this process creates
// any Qt GUI object, so that a run from cron, over SSH or with a platform
// that cannot start here never aborts for want of a display.
#pragma once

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
class DisplayProbe {
public:
    DisplayProbe(int argc, char** argv);
    ~DisplayProbe();
    DisplayProbe(const DisplayProbe&) = delete;
    DisplayProbe& operator=(const DisplayProbe&) = delete;

    bool available() const { return available_; }

private:
    xcb_connection_t* x11_ = nullptr;
    bool available_ = false;
};

}  // namespace qso::ui
