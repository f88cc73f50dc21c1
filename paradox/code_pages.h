// Old DOS code pages of Paradox tables, turned into the log's Windows-1252.
#pragma once

#include <string>

namespace qso {

// True for the DOS code pages whose text is converted (437 and 850).
bool is_dos_code_page(int code_page);
// Converts `text` in place from `code_page` to Windows-1252; text of any
// other code page is left as it is.
void dos_to_windows_1252(int code_page, std::string& text);

}  // namespace qso
