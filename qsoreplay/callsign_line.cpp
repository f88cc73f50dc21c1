/*
 * Reads one line, at most kCallsignLineLimit bytes, stopping at the first line feed or at end of
 * input.
 */
#include "qsoreplay/callsign_line.h"

#include <optional>

#include "common/errors.h"
#include "platform/standard_input.h"

namespace qso {

std::string read_callsign_line(int fd) {
    std::string line(kCallsignLineLimit, '\0');
    std::size_t have = 0;
    std::string error;
    while (have < line.size()) {
        const std::optional<std::size_t> n = platform::read_input(fd, line.data() + have, line.size() - have, error);
        if (!n) throw EInOutError("Unable to read the callsign from standard input: " + error);
        if (*n == 0) break;
        const std::size_t start = have;
        have += *n;
        const std::size_t end = line.find('\n', start);
        // find also searches the zero-filled unread tail, so only a hit below `have` is input; any
        // bytes read after the feed are dropped.
        if (end < have) {
            have = end;
            break;
        }
    }
    line.resize(have);
    return line;
}

}  // namespace qso
