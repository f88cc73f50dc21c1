// Which kind of table file the log is, told from its first bytes.
#pragma once

#include <string>
#include <string_view>

namespace qso {

// DamagedParadox: not a table the Paradox reader takes, but most of the
// fixed header's signs of one are there (see detect_table_format).
enum class TableFormat { SQLite, Paradox, DamagedParadox, Other };

// How many leading bytes detect_table_format looks at.
// (Enough for a Paradox header's fixed part and 255 field descriptors.)
inline constexpr std::size_t kFormatProbeBytes = 0x800;

TableFormat detect_table_format(std::string_view first_bytes);
// Reads the first bytes of the file; a file that cannot be read is Other.
TableFormat detect_table_format_of_file(const std::string& path);

// Throws EDatabaseError when `table_path` is a Paradox table, damaged or not:
// the tools only ever write SQLite logs, and the message says how to move the
// log over.
void refuse_paradox_log_for_writing(const std::string& table_path);

}  // namespace qso
