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

}  // namespace qso::platform
