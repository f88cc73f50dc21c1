#include "ui/display_presence.h"

#include <array>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/child_process.h"
#include "platform/process.h"

namespace qso::ui {

namespace {

// How long a server that took the connection may take to answer.
constexpr std::chrono::milliseconds kAnswerLimit{3000};

// The start of an X connection that names protocol version 0: the server
// refuses it at once ("Protocol version mismatch") without counting it as a
// client, so the question never makes a server reset itself as the last
// client's leaving would. Byte order 'l', then versions and lengths of 0.
constexpr std::array<char, 12> kX11Question{'l', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// A Wayland client's first request, wl_display.sync (object 1, opcode 0, 12
// bytes, new callback 2), little-endian as on every machine Qt runs Wayland
// on: the compositor answers with the callback's done event.
constexpr std::array<char, 12> kWaylandQuestion{1, 0, 0, 0, 0, 0, 12, 0, 2, 0, 0, 0};

std::string_view as_text(const std::array<char, 12>& bytes) { return {bytes.data(), bytes.size()}; }

DisplayReach reach_of(platform::SocketAnswer answer) {
    switch (answer) {
    case platform::SocketAnswer::answered:
        return DisplayReach::answers;
    case platform::SocketAnswer::silent:
        return DisplayReach::silent;
    default:
        return DisplayReach::none;
    }
}

bool wayland_reachable(SilentDisplays& silent) {
    const std::optional<std::string> name = platform::environment_variable("WAYLAND_DISPLAY");
    if (!name || name->empty()) return false;
    std::string path = *name;
    if (path.front() != '/') {
        const std::optional<std::string> runtime = platform::environment_variable("XDG_RUNTIME_DIR");
        if (!runtime) return false;
        path = *runtime + "/" + path;
    }
    const DisplayReach reach = reach_of(platform::unix_socket_answer(path, as_text(kWaylandQuestion), kAnswerLimit));
    if (reach == DisplayReach::silent) silent.push_back("the Wayland display " + *name);
    return reach == DisplayReach::answers;
}

bool platform_could_start(std::string_view entry, const std::function<bool()>& x11_reachable,
                          SilentDisplays& silent) {
    std::string name(entry.substr(0, entry.find(':')));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "xcb") return x11_reachable();
    if (name.rfind("wayland", 0) == 0) return wayland_reachable(silent);
    return true;  // no server to ask: only starting the platform tells
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

bool some_platform_could_start(const std::function<bool()>& x11_reachable, SilentDisplays& silent) {
    const std::optional<std::string> platforms = platform::environment_variable("QT_QPA_PLATFORM");
    if (!platforms || platforms->empty()) return x11_reachable() || wayland_reachable(silent);
    std::string_view rest(*platforms);
    for (;;) {
        const std::size_t end = rest.find(';');
        if (platform_could_start(rest.substr(0, end), x11_reachable, silent)) return true;
        if (end == std::string_view::npos) return false;
        rest.remove_prefix(end + 1);
    }
}

DisplayReach x11_display_reach(std::string_view display) {
    if (display.empty()) return DisplayReach::none;
    // [protocol/][host]:number[.screen]
    std::string_view protocol;
    if (const std::size_t slash = display.find('/'); slash != std::string_view::npos && display.front() != '/') {
        protocol = display.substr(0, slash);
        display.remove_prefix(slash + 1);
    }
    const std::size_t colon = display.rfind(':');
    if (colon == std::string_view::npos) return DisplayReach::answers;  // not ours to judge: the client decides
    const std::string_view host = display.substr(0, colon);
    std::string_view number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (!all_digits(number) || number.size() > 5) return DisplayReach::answers;
    const bool local_protocol = protocol.empty() || protocol == "unix" || protocol == "local";
    const bool tcp_protocol = protocol.empty() || protocol == "tcp" || protocol == "inet" || protocol == "inet6";
    const bool local_host = host.empty() || host == "unix";
    const std::string_view question = as_text(kX11Question);
    if (local_protocol && local_host) {
        // A local server listens in the abstract namespace and at the socket
        // file; the X library tries both in this order.
        const std::string socket = "/tmp/.X11-unix/X" + std::string(number);
        const platform::SocketAnswer abstract = platform::abstract_unix_socket_answer(socket, question, kAnswerLimit);
        if (abstract != platform::SocketAnswer::none) return reach_of(abstract);
        return reach_of(platform::unix_socket_answer(socket, question, kAnswerLimit));
    }
    // A server over the network listens on TCP port 6000 + number; a host
    // that ends in a colon is DECnet's, which only the client knows. Only
    // the connection is asked for: what answers there may be a forwarder
    // (ssh -X) that would complain of a question without the display's
    // cookie; whether the server behind it answers the window library's own
    // probe asks, with a deadline too.
    if (!tcp_protocol || host.empty() || host.back() == ':') return DisplayReach::answers;
    std::string address(host);
    if (address.size() > 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    const unsigned port = 6000 + static_cast<unsigned>(std::stoul(std::string(number)));
    if (port > 65535) return DisplayReach::answers;
    return reach_of(platform::tcp_socket_answer(address, port, {}, kAnswerLimit));
}

bool display_may_answer(SilentDisplays& silent) {
    return some_platform_could_start(
        [&silent] {
            const std::optional<std::string> display = platform::environment_variable("DISPLAY");
            if (!display) return false;
            const DisplayReach reach = x11_display_reach(*display);
            if (reach == DisplayReach::silent) silent.push_back("the X display " + *display);
            return reach == DisplayReach::answers;
        },
        silent);
}

std::string silent_displays_text(const SilentDisplays& silent) {
    std::string text;
    for (std::size_t i = 0; i < silent.size(); ++i) {
        if (i > 0) text += i + 1 == silent.size() ? " and " : ", ";
        text += silent[i];
    }
    text += silent.size() > 1 ? " do not answer" : " does not answer";
    return text + " (connections are taken but nothing comes back: a stopped server?)";
}

}  // namespace qso::ui
