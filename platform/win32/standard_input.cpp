#include "platform/standard_input.h"

#include <io.h>
#include <windows.h>

#include "platform/win32/wide_text.h"

namespace qso::platform {

bool standard_input_is_terminal() noexcept {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

std::optional<std::size_t> read_input(int fd, char* buf, std::size_t capacity, std::string& error) {
    HANDLE in = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    // No such input at all (a program of the GUI subsystem started without
    // one): nothing to read.
    if (in == nullptr || in == INVALID_HANDLE_VALUE) return 0;
    const DWORD want = capacity > (1u << 30) ? (1u << 30) : static_cast<DWORD>(capacity);
    DWORD got = 0;
    if (::ReadFile(in, buf, want, &got, nullptr)) return got;
    const DWORD err = ::GetLastError();
    // The writer closed its end of the pipe: the end of the input.
    if (err == ERROR_BROKEN_PIPE) return 0;
    error = win32::error_text(err);
    return std::nullopt;
}

}  // namespace qso::platform
