// What a program asks of a POSIX system before it opens a window: whether a
// display server's socket answers, and how a start that may abort() ends
// when it is tried in a child process. POSIX only: the Windows programs
// make plain Win32 windows and have nothing to probe.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace qso::platform {

// True when a Unix-domain stream socket at `path` accepts a connection.
bool unix_socket_accepts(const std::string& path) noexcept;

// The same for a socket in Linux's abstract namespace (`name` without the
// leading zero byte), where X servers listen first; false elsewhere.
bool abstract_unix_socket_accepts(const std::string& name) noexcept;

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
