#include "ui/win32/form.h"

#include <algorithm>
#include <exception>

#include "common/report_text.h"
#include "platform/win32/wide_text.h"
#include "ui/win32/dpi.h"

namespace qso::ui::win32 {

namespace {

constexpr wchar_t kClassName[] = L"QsoToolForm";

int CALLBACK note_family(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// The font the forms were designed for where the system has it, else the
// face of the system's default GUI font.
std::wstring form_font_face() {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    ::lstrcpynW(wanted.lfFaceName, L"MS Sans Serif", LF_FACESIZE);
    bool found = false;
    if (HDC dc = ::GetDC(nullptr)) {
        ::EnumFontFamiliesExW(dc, &wanted, note_family, reinterpret_cast<LPARAM>(&found), 0);
        ::ReleaseDC(nullptr, dc);
    }
    if (found) return L"MS Sans Serif";
    LOGFONTW gui{};
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
    return gui.lfFaceName;
}

void register_class() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &::DefWindowProcW;  // replaced per window below
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    // Registered once per process; a second registration finds it there.
    ::RegisterClassExW(&wc);
}

}  // namespace

Form::Form(std::wstring_view title, int client_width, int client_height)
    : designed_width_(client_width), designed_height_(client_height) {
    register_class();
    const std::wstring caption(title);
    // A fixed-size tool window: caption and close box, no sizing border, no
    // minimise or maximise box.
    hwnd_ = ::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT, kClassName, caption.c_str(),
                              WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                              client_width, client_height, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (hwnd_ == nullptr) throw NoWindow();
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Form::window_proc));
}

Form::~Form() {
    if (hwnd_ != nullptr) {
        // The derived form is gone: no message may reach it any more.
        ::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&::DefWindowProcW));
        ::DestroyWindow(hwnd_);
    }
}

void Form::show() {
    ::ShowWindow(hwnd_, SW_SHOWNORMAL);
    ::SetForegroundWindow(hwnd_);
    ::UpdateWindow(hwnd_);
}

void Form::start_layout() { apply_layout(dpi_of(hwnd_)); centre_on_monitor(); }

LRESULT CALLBACK Form::window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* form = reinterpret_cast<Form*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (form == nullptr) return ::DefWindowProcW(hwnd, msg, wp, lp);
    // No exception may cross the system's frames: one that escapes a
    // handler is shown as the error box.
    try {
        return form->handle(msg, wp, lp);
    } catch (...) {
        form->message_box(error_message(std::current_exception()), true);
        return 0;
    }
}

LRESULT Form::handle(UINT msg, WPARAM wp, LPARAM lp) {
    HWND self = hwnd_;
    bool handled = false;
    const LRESULT result = on_message(msg, wp, lp, handled);
    if (handled) return result;
    switch (msg) {
    case WM_CTLCOLORSTATIC: {
        // Labels on the button face colour.
        HDC dc = reinterpret_cast<HDC>(wp);
        ::SetTextColor(dc, label_colour(reinterpret_cast<HWND>(lp)));
        ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_DPICHANGED: {
        // Moved to a monitor of another DPI: fonts and places anew, at the
        // place the system suggests.
        const RECT* suggested = reinterpret_cast<const RECT*>(lp);
        apply_layout(HIWORD(wp));
        ::SetWindowPos(self, nullptr, suggested->left, suggested->top, 0, 0,
                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
        return 0;
    }
    case WM_DESTROY:
        // The main window: its end ends the message loop.
        ::PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        hwnd_ = nullptr;
        break;
    }
    return ::DefWindowProcW(self, msg, wp, lp);
}

COLORREF Form::label_colour(HWND) const { return ::GetSysColor(COLOR_WINDOWTEXT); }

void Form::apply_layout(UINT dpi) {
    dpi_ = dpi == 0 ? 96 : dpi;
    client_width_ = scale(designed_width_, dpi_);
    client_height_ = scale(designed_height_, dpi_);
    lay_out(dpi_);
    RECT r{0, 0, client_width_, client_height_};
    frame_for(r, hwnd_, dpi_);
    ::SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
}

HWND Form::add_control(const wchar_t* cls, std::wstring_view text, DWORD style, DWORD ex_style, int id) {
    const std::wstring t(text);
    HWND control = ::CreateWindowExW(ex_style, cls, t.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, hwnd_,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                     ::GetModuleHandleW(nullptr), nullptr);
    if (control == nullptr) throw NoWindow();
    return control;
}

Font Form::form_font(int pixel_size, bool bold, UINT dpi) {
    LOGFONTW lf{};
    lf.lfHeight = -scale(pixel_size, dpi);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    ::lstrcpynW(lf.lfFaceName, form_font_face().c_str(), LF_FACESIZE);
    return Font(::CreateFontIndirectW(&lf));
}

void Form::place(HWND control, const Designed& d, UINT dpi) {
    ::SetWindowPos(control, nullptr, scale(d.x, dpi), scale(d.y, dpi), scale(d.width, dpi), scale(d.height, dpi),
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::place_label_and_grow(HWND label, const Designed& d, UINT dpi) {
    // The label's text in the font it has now, measured: the forms were laid
    // out for a narrower font than most systems give, and a label kept at
    // its designed size would cut its text.
    const int length = ::GetWindowTextLengthW(label);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    ::GetWindowTextW(label, text.data(), length + 1);
    SIZE extent{0, 0};
    if (HDC dc = ::GetDC(label)) {
        HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(label, WM_GETFONT, 0, 0)));
        ::GetTextExtentPoint32W(dc, text.c_str(), length, &extent);
        ::SelectObject(dc, old);
        ::ReleaseDC(label, dc);
    }
    const int x = scale(d.x, dpi);
    const int y = scale(d.y, dpi);
    const int width = std::max<int>(scale(d.width, dpi), extent.cx);
    const int height = std::max<int>(scale(d.height, dpi), extent.cy);
    ::SetWindowPos(label, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    // The room to the right of and below the label that the design left.
    const int room_right = scale(designed_width_, dpi) - scale(d.x + d.width, dpi);
    const int room_below = scale(designed_height_, dpi) - scale(d.y + d.height, dpi);
    client_width_ = std::max(client_width_, x + width + room_right);
    client_height_ = std::max(client_height_, y + height + room_below);
}

void Form::centre_on_monitor() {
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (!::GetMonitorInfoW(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &mi)) return;
    RECT w{};
    ::GetWindowRect(hwnd_, &w);
    const int width = w.right - w.left;
    const int height = w.bottom - w.top;
    const RECT& area = mi.rcWork;
    ::SetWindowPos(hwnd_, nullptr, area.left + (area.right - area.left - width) / 2,
                   area.top + (area.bottom - area.top - height) / 2, 0, 0,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
}

void Form::message_box(std::string_view text, bool error) {
    const std::wstring body = platform::win32::widen(text);
    const std::wstring title = platform::win32::widen(box_title_);
    ::MessageBoxW(hwnd_, body.c_str(), title.c_str(), MB_OK | (error ? MB_ICONERROR : 0));
}

}  // namespace qso::ui::win32
