#include "log/table_format.h"

#include <string>

#include "common/errors.h"
#include "platform/read_only_file.h"
#include "paradox/paradox_table.h"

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
    // Only a regular file is looked into: a named pipe must not hang the run.
    std::optional<platform::ReadOnlyFile> file = platform::ReadOnlyFile::open_regular(path);
    if (!file) return TableFormat::Other;
    std::string buf(kFormatProbeBytes, '\0');
    std::size_t got = 0;
    while (got < buf.size()) {
        const std::optional<std::size_t> n = file->read(buf.data() + got, buf.size() - got);
        if (!n || *n == 0) break;
        got += *n;
    }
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
