#include "ui/display_probe.h"

#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QGuiApplication>

#include "platform/child_process.h"
#include "ui/display_presence.h"
#include "platform/process.h"

namespace qso::ui {

namespace {

// How long an X server may take to finish the connection's set-up.
constexpr std::chrono::milliseconds kConnectLimit{3000};

// xcb_connect() waits for the server's reply without a limit: it runs on a
// thread of its own, and a connection that is not made in time is left to
// that thread, which closes it should it ever be made. The thread never
// holds up the end of the program.
struct PendingConnection {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    bool abandoned = false;
    xcb_connection_t* connection = nullptr;
};

// The connection to `display`, or nullptr when none was made in time
// (`timed_out` says whether time ran out).
xcb_connection_t* connect_within_limit(const std::string& display, bool& timed_out) {
    auto pending = std::make_shared<PendingConnection>();
    std::thread([pending, display] {
        xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
        const std::lock_guard<std::mutex> hold(pending->lock);
        if (pending->abandoned) {
            if (c) xcb_disconnect(c);
            return;
        }
        pending->connection = c;
        pending->done = true;
        pending->ended.notify_one();
    }).detach();
    std::unique_lock<std::mutex> hold(pending->lock);
    timed_out = !pending->ended.wait_for(hold, kConnectLimit, [&] { return pending->done; });
    if (timed_out) {
        pending->abandoned = true;
        return nullptr;
    }
    return pending->connection;
}

// Keeps the first good connection in `held`: see DisplayProbe.
bool x11_reachable(xcb_connection_t*& held, std::vector<std::string>& silent) {
    if (held) return true;
    const std::optional<std::string> display = platform::environment_variable("DISPLAY");
    if (!display || display->empty()) return false;
    switch (x11_display_reach(*display)) {
    case DisplayReach::none:
        return false;
    case DisplayReach::silent:
        silent.push_back("the X display " + *display);
        return false;
    case DisplayReach::answers:
        break;
    }
    bool timed_out = false;
    xcb_connection_t* c = connect_within_limit(*display, timed_out);
    if (timed_out) silent.push_back("the X display " + *display);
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
    available_ = some_platform_could_start([this] { return x11_reachable(x11_, silent_); }, silent_) &&
                 platform_starts(argc, argv);
}

DisplayProbe::~DisplayProbe() {
    if (x11_) xcb_disconnect(x11_);
}

}  // namespace qso::ui
