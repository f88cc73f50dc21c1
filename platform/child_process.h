// What a program asks of a POSIX system before it opens a window: whether a
// display server's socket answers, and how a start that may abort() ends
// when it is tried in a child process. POSIX only: the Windows programs
// make plain Win32 windows and have nothing to probe.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace qso::platform {

// What a server's stream socket does with a first request: nothing listens
// there (none), a reply or the server's close arrives in time (answered),
// or the connection is taken, or waits in a full backlog, and nothing comes
// back within the limit (silent: a stopped server).
enum class SocketAnswer { none, answered, silent };

// Connects to the Unix-domain stream socket at `path`, sends `request` and
// waits up to `limit` in all for the first byte of a reply; an empty
// `request` asks only that the connection be taken in time. Never blocks
// longer, whatever the server does.
SocketAnswer unix_socket_answer(const std::string& path, std::string_view request,
                                std::chrono::milliseconds limit) noexcept;

// The same for a socket in Linux's abstract namespace (`name` without the
// leading zero byte), where X servers listen first; none elsewhere.
SocketAnswer abstract_unix_socket_answer(const std::string& name, std::string_view request,
                                         std::chrono::milliseconds limit) noexcept;

// The same over TCP to `host` (a name or an address) at `port`, every
// address of the name tried within the one limit; none when the name has no
// address or no address takes the connection.
SocketAnswer tcp_socket_answer(const std::string& host, unsigned port, std::string_view request,
                               std::chrono::milliseconds limit) noexcept;

// Runs `body` in a child process whose standard output and error go to
// /dev/null, and waits up to `limit` for it. True only when the child ends
// by returning 0 from `body`; false when it returns anything else, throws,
// ends by a signal (abort()), is still running at the limit (it is killed
// then) or cannot be started.
bool succeeds_in_child(const std::function<int()>& body, std::chrono::milliseconds limit) noexcept;

// Ends the child process `body` runs in at once with `code`, running no
// destructor and no exit handler: what a library set up in the child (a
// display connection) is left for the system to close.
[[noreturn]] void end_child_process(int code) noexcept;

}  // namespace qso::platform
