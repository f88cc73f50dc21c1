#include "store/table_cursor.h"

#include "store/contact_cursor.h"
#include "store/paradox_cursor.h"
#include "store/table_format.h"

namespace qso {

std::unique_ptr<TableCursor> open_table_cursor(const std::string& table_path) {
    if (detect_table_format_of_file(table_path) == TableFormat::Paradox) {
        return std::make_unique<ParadoxCursor>(table_path);
    }
    return std::make_unique<ContactCursor>(table_path);
}

}  // namespace qso
