#include "tests/support/spawned.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <stdexcept>

#include "tests/support/poll_until.h"

namespace qso::test {

Spawned::Spawned(const std::string& program, const RunOptions& options) : pid_(spawn(program, options)) {}

Spawned::~Spawned() {
    if (status_) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

std::optional<int> Spawned::wait_for_end(std::chrono::milliseconds limit) {
    poll_until(
        [this] {
            int status = 0;
            if (status_) return true;
            const int got = ::waitpid(pid_, &status, WNOHANG);
            if (got == pid_) status_ = status;
            if (got < 0 && errno != EINTR) {
                status_ = -1;  // not ours to wait for, nor to kill later
                throw std::runtime_error("waitpid failed for process " + std::to_string(pid_));
            }
            return status_.has_value();
        },
        limit);
    return status_;
}

}  // namespace qso::test
