#include "ui/display_probe.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>

#include <QGuiApplication>

#include "platform/child_process.h"
#include "ui/display_presence.h"

namespace qso::ui {

namespace {

// Keeps the first good connection in `held`: see DisplayProbe.
bool x11_reachable(xcb_connection_t*& held) {
    if (held) return true;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    xcb_connection_t* c = xcb_connect(display, nullptr);
    if (c && xcb_connection_has_error(c) == 0) {
        held = c;
        return true;
    }
    if (c) xcb_disconnect(c);
    return false;
}

// Starts Qt's platform in a child process. Qt ends a program whose platform
// fails to start (a plugin missing, no DRM device, no frame buffer) with
// abort(); the child takes that end instead of the tool.
bool platform_starts(int argc, char** argv) {
    // A platform that hangs while starting counts as one that cannot start;
    // Qt's complaints (sent nowhere) would only confuse the headless run's
    // messages.
    constexpr std::chrono::milliseconds kProbeLimit{10000};
    return platform::succeeds_in_child(
        [argc, argv]() -> int {
            int qt_argc = argc;
            QGuiApplication app(qt_argc, argv);
            // Ended here, with the application still standing: taking Qt
            // down is no part of the question.
            platform::end_child_process(QGuiApplication::primaryScreen() ? 0 : 1);
        },
        kProbeLimit);
}

}  // namespace

DisplayProbe::DisplayProbe(int argc, char** argv) {
    // Asking the display server first spares the child in the common case of
    // no display at all.
    available_ = some_platform_could_start([this] { return x11_reachable(x11_); }) && platform_starts(argc, argv);
}

DisplayProbe::~DisplayProbe() {
    if (x11_) xcb_disconnect(x11_);
}

}  // namespace qso::ui
