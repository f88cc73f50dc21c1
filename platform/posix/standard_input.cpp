#include "platform/standard_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qso::platform {

bool standard_input_is_terminal() noexcept { return ::isatty(0) != 0; }

std::optional<std::size_t> read_input(int fd, char* buf, std::size_t capacity, std::string& error) {
    for (;;) {
        const ssize_t n = ::read(fd, buf, capacity);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Input opened without blocking: wait for it as a blocking read would.
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
        }
        error = std::strerror(errno);
        return std::nullopt;
    }
}

}  // namespace qso::platform
