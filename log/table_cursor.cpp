#include "log/table_cursor.h"

#include "common/errors.h"
#include "platform/file_status.h"
#include "log/contact_cursor.h"
#include "log/paradox_cursor.h"
#include "log/table_format.h"

namespace qso {

std::unique_ptr<TableCursor> open_table_cursor(const std::string& table_path) {
    // Telling the format reads the file's first bytes, which would wait
    // forever on a named pipe.
    if (platform::exists_but_not_regular(table_path)) throw EDBEngineError(table_path + ": not a regular file");
    switch (detect_table_format_of_file(table_path)) {
    case TableFormat::Paradox:
        return std::make_unique<ParadoxCursor>(table_path);
    case TableFormat::DamagedParadox:
        // SQLite would call it "not a database", which tells the user nothing.
        throw EDBEngineError(table_path + ": damaged Paradox table: the header does not describe a Paradox data "
                                          "table (its first bytes show one, but not whole)");
    default:
        break;
    }
    return std::make_unique<ContactCursor>(table_path);
}

}  // namespace qso
