#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace qso::platform {

namespace {

bool connects(const sockaddr_un& addr, socklen_t length) noexcept {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

bool unix_socket_accepts(const std::string& path) noexcept {
    sockaddr_un addr{};
    if (path.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return connects(addr, sizeof addr);
}

bool abstract_unix_socket_accepts(const std::string& name) noexcept {
#ifdef __linux__
    sockaddr_un addr{};
    if (name.size() + 1 > sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    // An abstract name is exactly as long as the address says.
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    return connects(addr, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size()));
#else
    (void)name;
    return false;
#endif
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
