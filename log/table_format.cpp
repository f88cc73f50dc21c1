#include "log/table_format.h"

#include <string>

#include "common/errors.h"
#include "platform/read_only_file.h"
#include "paradox/paradox_table.h"

namespace qso {

namespace {

constexpr std::string_view kSQLiteMagic{"SQLite format 3\0", 16};

unsigned byte_at(std::string_view b, std::size_t i) { return static_cast<unsigned char>(b[i]); }

// The signs of a Paradox data table in the fixed part of its header: a
// header size that is a whole number of 2 KiB blocks, a data file type, a
// block size of 1 to 32 KiB, a known version and a field count. A file that
// shows four of the five is taken for a Paradox table with a damaged header;
// one damaged byte leaves four.
bool looks_like_damaged_paradox_header(std::string_view b) {
    if (b.size() < paradox::kFixedHeader) return false;
    // File types 1 and 3 to 8 are Paradox index files, whole ones: no table.
    if (byte_at(b, 4) != 0 && byte_at(b, 4) != 2 && byte_at(b, 4) <= 8) return false;
    const unsigned header_size = byte_at(b, 2) | byte_at(b, 3) << 8;
    const unsigned fields = byte_at(b, 0x21) | byte_at(b, 0x22) << 8;
    const int signs = (header_size != 0 && header_size % 0x800 == 0) + (byte_at(b, 4) == 0 || byte_at(b, 4) == 2) +
                      (byte_at(b, 5) >= 1 && byte_at(b, 5) <= 32) + (byte_at(b, 0x39) >= 3 && byte_at(b, 0x39) <= 12) +
                      (fields >= 1 && fields <= 255);
    return signs >= 4;
}

}  // namespace

TableFormat detect_table_format(std::string_view first_bytes) {
    if (first_bytes.substr(0, kSQLiteMagic.size()) == kSQLiteMagic) return TableFormat::SQLite;
    if (paradox::looks_like_table_header(first_bytes)) return TableFormat::Paradox;
    if (looks_like_damaged_paradox_header(first_bytes)) return TableFormat::DamagedParadox;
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
    const TableFormat format = detect_table_format_of_file(table_path);
    if (format != TableFormat::Paradox && format != TableFormat::DamagedParadox) return;
    throw EDatabaseError(table_path +
                         (format == TableFormat::Paradox ? " is a Paradox table"
                                                         : " is a Paradox table with a damaged header") +
                         ", which qsoreplay does not write into. Nothing was changed. "
                         "Back it up with qsokeep, then restore that backup into a new SQLite log "
                         "(see \"Moving from a Paradox log\" in the README).");
}

}  // namespace qso
