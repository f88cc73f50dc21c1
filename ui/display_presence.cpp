#include "ui/display_presence.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/child_process.h"

namespace qso::ui {

namespace {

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

bool platform_could_start(std::string_view entry, const std::function<bool()>& x11_reachable) {
    std::string name(entry.substr(0, entry.find(':')));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "xcb") return x11_reachable();
    if (name.rfind("wayland", 0) == 0) return wayland_reachable();
    return true;  // no server to ask: only starting the platform tells
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

bool some_platform_could_start(const std::function<bool()>& x11_reachable) {
    const char* platforms = std::getenv("QT_QPA_PLATFORM");
    if (!platforms || !*platforms) return x11_reachable() || wayland_reachable();
    std::string_view rest(platforms);
    for (;;) {
        const std::size_t end = rest.find(';');
        if (platform_could_start(rest.substr(0, end), x11_reachable)) return true;
        if (end == std::string_view::npos) return false;
        rest.remove_prefix(end + 1);
    }
}

bool x11_display_could_answer(std::string_view display) {
    if (display.empty()) return false;
    // [protocol/][host]:number[.screen]
    std::string_view protocol;
    if (const std::size_t slash = display.find('/'); slash != std::string_view::npos && display.front() != '/') {
        protocol = display.substr(0, slash);
        display.remove_prefix(slash + 1);
    }
    const std::size_t colon = display.rfind(':');
    if (colon == std::string_view::npos) return true;  // not ours to judge: the client decides
    const std::string_view host = display.substr(0, colon);
    std::string_view number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    const bool local_protocol = protocol.empty() || protocol == "unix" || protocol == "local";
    const bool local_host = host.empty() || host == "unix";
    if (!local_protocol || !local_host || !all_digits(number)) return true;
    // A local server listens in the abstract namespace and at the socket
    // file; the X library tries both in this order.
    const std::string socket = "/tmp/.X11-unix/X" + std::string(number);
    return platform::abstract_unix_socket_accepts(socket) || platform::unix_socket_accepts(socket);
}

bool display_may_answer() {
    return some_platform_could_start([] {
        const char* display = std::getenv("DISPLAY");
        return display && x11_display_could_answer(display);
    });
}

}  // namespace qso::ui
