#include "platform/standard_output.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace qso::platform {

bool write_standard_output(std::string_view bytes, std::string& error) {
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        error = "there is no standard output";
        return false;
    }
    while (!bytes.empty()) {
        const DWORD want = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD put = 0;
        if (!::WriteFile(out, bytes.data(), want, &put, nullptr)) {
            error = win32::error_text(::GetLastError());
            return false;
        }
        bytes.remove_prefix(put);
    }
    return true;
}

}  // namespace qso::platform
