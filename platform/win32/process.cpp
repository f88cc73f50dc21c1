#include "platform/process.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win32/wide_text.h"

namespace qso::platform {

std::optional<std::string> process_command_line() { return win32::narrow(::GetCommandLineW()); }

std::vector<std::string> program_arguments(int argc, const char* const* argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> args;
    try {
        for (int i = 0; i < count; ++i) args.push_back(win32::narrow(wide[i]));
    } catch (...) {
        ::LocalFree(wide);
        throw;
    }
    ::LocalFree(wide);
    return args;
}

void let_writes_fail_past_size_limit() noexcept {}

std::optional<std::string> environment_variable(const char* name) {
    const std::wstring wide_name = win32::widen(name);
    // The size with the terminating zero; 0 when the variable is not set (or
    // set to nothing, which GetLastError tells apart).
    ::SetLastError(ERROR_SUCCESS);
    DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size == 0) {
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring value;
    for (;;) {
        value.resize(size);
        DWORD got = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
        if (got == 0) {
            if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        if (got < size) {  // the characters, without the zero
            value.resize(got);
            return win32::narrow(value);
        }
        size = got;  // it grew in between: the size it needs now
    }
}

}  // namespace qso::platform
