#include "platform/child_process.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>

namespace qso::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, never negative.
int left_until(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until `deadline`: true when they came.
bool wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, left_until(deadline));
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

// The exchange on a new non-blocking socket `fd`, which it closes. Every
// step waits at most until `deadline`: a stopped server takes connections
// into its backlog (or, the backlog full, makes connect() wait) and never
// reads them.
SocketAnswer ask(int fd, const sockaddr* addr, socklen_t length, std::string_view request,
                 Clock::time_point deadline) noexcept {
    if (fd < 0) return SocketAnswer::none;
    SocketAnswer answer = SocketAnswer::none;
    bool connected = ::connect(fd, addr, length) == 0;
    if (!connected) {
        if (errno == EAGAIN) {
            answer = SocketAnswer::silent;  // a Unix socket whose backlog is full
        } else if (errno == EINPROGRESS || errno == EINTR) {
            if (!wait_for(fd, POLLOUT, deadline)) {
                answer = SocketAnswer::silent;
            } else {
                int error = 0;
                socklen_t size = sizeof error;
                connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
            }
        }
    }
    if (connected && request.empty()) {
        answer = SocketAnswer::answered;
    } else if (connected) {
        const ssize_t sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        if (sent < 0 && (errno == EPIPE || errno == ECONNRESET))
            answer = SocketAnswer::answered;  // the server closed it: it is running
        else if (sent != static_cast<ssize_t>(request.size()))
            answer = SocketAnswer::silent;
        else
            answer = wait_for(fd, POLLIN, deadline) ? SocketAnswer::answered : SocketAnswer::silent;
    }
    ::close(fd);
    return answer;
}

SocketAnswer ask_unix(const sockaddr_un& addr, socklen_t length, std::string_view request,
                      std::chrono::milliseconds limit) noexcept {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    return ask(fd, reinterpret_cast<const sockaddr*>(&addr), length, request, Clock::now() + limit);
}

struct AddressListFree {
    void operator()(addrinfo* list) const noexcept { ::freeaddrinfo(list); }
};

}  // namespace

SocketAnswer unix_socket_answer(const std::string& path, std::string_view request,
                                std::chrono::milliseconds limit) noexcept {
    sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path) return SocketAnswer::none;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return ask_unix(addr, sizeof addr, request, limit);
}

SocketAnswer abstract_unix_socket_answer(const std::string& name, std::string_view request,
                                         std::chrono::milliseconds limit) noexcept {
#ifdef __linux__
    sockaddr_un addr{};
    if (name.size() + 1 > sizeof addr.sun_path) return SocketAnswer::none;
    addr.sun_family = AF_UNIX;
    // An abstract name is exactly as long as the address says.
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    return ask_unix(addr, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size()), request,
                    limit);
#else
    (void)name;
    (void)request;
    (void)limit;
    return SocketAnswer::none;
#endif
}

SocketAnswer tcp_socket_answer(const std::string& host, unsigned port, std::string_view request,
                               std::chrono::milliseconds limit) noexcept {
    const Clock::time_point deadline = Clock::now() + limit;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    try {
        if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
            return SocketAnswer::none;
    } catch (...) {
        return SocketAnswer::none;
    }
    const std::unique_ptr<addrinfo, AddressListFree> list(found);
    SocketAnswer answer = SocketAnswer::none;
    for (const addrinfo* a = list.get(); a && answer != SocketAnswer::answered; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        const SocketAnswer this_one = ask(fd, a->ai_addr, a->ai_addrlen, request, deadline);
        if (this_one != SocketAnswer::none) answer = this_one;
        if (left_until(deadline) == 0) break;
    }
    return answer;
}

void end_child_process(int code) noexcept {
    // _exit: the parent's exit handlers and buffers are not the child's.
    ::_exit(code);
}

bool succeeds_in_child(const std::function<int()>& body, std::chrono::milliseconds limit) noexcept {
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        int code = 1;
        try {
            code = body();
        } catch (...) {
        }
        end_child_process(code);
    }
    constexpr int kPollMs = 10;
    int status = 0;
    for (long waited = 0;; waited += kPollMs) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0 && errno != EINTR) return false;
        if (waited >= limit.count()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        ::usleep(kPollMs * 1000);
    }
}

}  // namespace qso::platform
