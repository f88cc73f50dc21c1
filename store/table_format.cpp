#include "store/table_format.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "common/errors.h"
#include "store/paradox_table.h"

namespace qso {

namespace {

constexpr std::string_view kSQLiteMagic{"SQLite format 3\0", 16};

}  // namespace

TableFormat detect_table_format(std::string_view first_bytes) {
    if (first_bytes.substr(0, kSQLiteMagic.size()) == kSQLiteMagic) return TableFormat::SQLite;
    if (paradox::looks_like_table_header(first_bytes)) return TableFormat::Paradox;
    return TableFormat::Other;
}

TableFormat detect_table_format_of_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return TableFormat::Other;
    std::string buf(kFormatProbeBytes, '\0');
    std::size_t got = 0;
    while (got < buf.size()) {
        const ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    buf.resize(got);
    return detect_table_format(buf);
}

void refuse_paradox_log_for_writing(const std::string& table_path) {
    if (detect_table_format_of_file(table_path) != TableFormat::Paradox) return;
    throw EDatabaseError(table_path +
                         " is a Paradox table, which qsoreplay does not write into. Nothing was changed. "
                         "Back it up with qsokeep, then restore that backup into a new SQLite log "
                         "(see \"Moving from a Paradox log\" in the README).");
}

}  // namespace qso
