#include "ui/win32/dpi.h"

#include <optional>
#include <string>

#include "platform/process.h"

namespace qso::ui::win32 {

namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

// The exported function `name` of user32.dll as a `Fn`; null where this
// system has none.
template <typename Fn>
Fn user32_function(const char* name) {
#ifdef QSO_TEST_HOOKS
    // The window tests try the path of the older systems on this one.
    const std::optional<std::string> forced = platform::environment_variable("QSO_TEST_SYSTEM_DPI");
    if (forced && !forced->empty()) return nullptr;
#endif
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) return nullptr;
    // Through a plain function pointer type: GetProcAddress's FARPROC has
    // another signature, which a direct cast would warn about.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(user32, name)));
}

UINT system_dpi(HWND window) {
    HDC dc = ::GetDC(window);
    if (dc == nullptr) return 96;
    const int dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
    ::ReleaseDC(window, dc);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

}  // namespace

UINT dpi_of(HWND window) {
    if (const auto for_window = user32_function<GetDpiForWindowFn>("GetDpiForWindow")) {
        const UINT dpi = for_window(window);
        if (dpi != 0) return dpi;
    }
    return system_dpi(window);
}

void frame_for(RECT& r, HWND window, UINT dpi) {
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
    const auto ex_style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE));
    if (const auto adjust = user32_function<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi")) {
        if (adjust(&r, style, FALSE, ex_style, dpi)) return;
    }
    // Caption and border as the system draws them for this process: at the
    // system DPI, which is the DPI the windows are laid out at here.
    ::AdjustWindowRectEx(&r, style, FALSE, ex_style);
}

}  // namespace qso::ui::win32
