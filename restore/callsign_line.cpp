#include "restore/callsign_line.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "common/errors.h"
#include "common/file_status.h"

namespace qso {

std::string read_callsign_line(int fd) {
    std::string line(kCallsignLineLimit, '\0');
    std::size_t have = 0;
    while (have < line.size()) {
        const ssize_t n = ::read(fd, line.data() + have, line.size() - have);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // Input opened without blocking: wait for it as a blocking read would.
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
            }
            throw EInOutError("Unable to read the callsign from standard input: " + errno_text(errno));
        }
        const std::size_t start = have;
        have += static_cast<std::size_t>(n);
        const std::size_t end = line.find('\n', start);
        if (end < have) {
            have = end;
            break;
        }
    }
    line.resize(have);
    return line;
}

}  // namespace qso
