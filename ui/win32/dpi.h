// The DPI the windows are laid out at, and their frame at that DPI, on every
// Windows from 7 on. Windows 10 1607 gives each window its monitor's DPI
// (GetDpiForWindow, AdjustWindowRectExForDpi); those functions are looked up
// when the program runs, so that it starts on older systems too, where the
// system DPI serves (the manifest makes the process DPI aware there).
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace qso::ui::win32 {

// The DPI `window` is shown at: its monitor's where the system tells it,
// else the system's. The window tests' builds take the system's path when
// QSO_TEST_SYSTEM_DPI is set, to try it on a newer system too.
UINT dpi_of(HWND window);

// Grows the client rectangle `r` to the whole window of `window`'s styles
// at `dpi` (caption and border at that DPI where the system can say it).
void frame_for(RECT& r, HWND window, UINT dpi);

}  // namespace qso::ui::win32
