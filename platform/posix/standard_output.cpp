#include "platform/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qso::platform {

bool write_standard_output(std::string_view bytes, std::string& error) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(1, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace qso::platform
