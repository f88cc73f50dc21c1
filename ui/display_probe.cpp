#include "ui/display_probe.h"

#include <xcb/xcb.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>

#include <QGuiApplication>

#include "platform/child_process.h"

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

bool wayland_reachable() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) return false;
    std::string path = name;
    if (path.front() != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime) return false;
        path = std::string(runtime) + "/" + path;
    }
    return platform::unix_socket_accepts(path);
}

// Whether the display server that a platform name needs could answer: false
// only when it surely cannot. Qt reads the names without regard to case and
// ignores what follows a colon (the platform's options).
bool platform_could_start(std::string_view entry, xcb_connection_t*& held) {
    std::string name(entry.substr(0, entry.find(':')));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "xcb") return x11_reachable(held);
    if (name.rfind("wayland", 0) == 0) return wayland_reachable();
    return true;  // no server to ask: only starting the platform tells
}

bool some_platform_could_start(xcb_connection_t*& held) {
    const char* platforms = std::getenv("QT_QPA_PLATFORM");
    if (!platforms || !*platforms) return x11_reachable(held) || wayland_reachable();
    // Qt tries the names of a list such as "wayland;xcb" in turn.
    std::string_view rest(platforms);
    for (;;) {
        const std::size_t end = rest.find(';');
        if (platform_could_start(rest.substr(0, end), held)) return true;
        if (end == std::string_view::npos) return false;
        rest.remove_prefix(end + 1);
    }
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
    available_ = some_platform_could_start(x11_) && platform_starts(argc, argv);
}

DisplayProbe::~DisplayProbe() {
    if (x11_) xcb_disconnect(x11_);
}

}  // namespace qso::ui
