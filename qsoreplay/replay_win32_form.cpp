#include "qsoreplay/replay_win32_form.h"

#include "common/data_paths.h"
#include "platform/win32/wide_text.h"
#include "qsoreplay/restore_run.h"

namespace qso::replay {

ReplayWin32Form::ReplayWin32Form(std::string data_dir)
    : Form(L"Initial Setup", 263, 128), data_dir_(std::move(data_dir)), start_dir_(current_directory()) {
    Label1 = add_control(L"STATIC", L"Please enter your callsign", SS_LEFT | SS_NOPREFIX, 0, Label1Id);
    txtCallsign = add_control(L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, txtCallsignId);
    ::SendMessageW(txtCallsign, EM_SETLIMITTEXT, 15, 0);
    // Typed small letters become capitals as they are typed; the edit box's
    // own procedure does the rest.
    ::SetWindowLongPtrW(txtCallsign, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    edit_proc_ = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
        txtCallsign, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ReplayWin32Form::txtCallsign_proc)));
    // The default button: Enter in the edit box presses it.
    BitBtn1 = add_control(L"BUTTON", L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 0, BitBtn1Id);
    start_layout();
}

void ReplayWin32Form::lay_out(UINT dpi) {
    ui::win32::Font label = form_font(13, true, dpi);
    ui::win32::Font small = form_font(11, false, dpi);
    ::SendMessageW(Label1, WM_SETFONT, reinterpret_cast<WPARAM>(label.get()), TRUE);
    ::SendMessageW(txtCallsign, WM_SETFONT, reinterpret_cast<WPARAM>(small.get()), TRUE);
    ::SendMessageW(BitBtn1, WM_SETFONT, reinterpret_cast<WPARAM>(small.get()), TRUE);
    label_font_ = std::move(label);
    form_font_ = std::move(small);
    place_label_and_grow(Label1, {16, 24, 181, 16}, dpi);
    place(txtCallsign, {16, 48, 121, 21}, dpi);
    place(BitBtn1, {88, 96, 81, 25}, dpi);
}

COLORREF ReplayWin32Form::label_colour(HWND label) const {
    return label == Label1 ? RGB(0, 0, 128) : Form::label_colour(label);  // navy
}

LRESULT CALLBACK ReplayWin32Form::txtCallsign_proc(HWND edit, UINT msg, WPARAM wp, LPARAM lp) {
    auto* form = reinterpret_cast<ReplayWin32Form*>(::GetWindowLongPtrW(edit, GWLP_USERDATA));
    // Only typed characters pass here as WM_CHAR; pasted text keeps its case.
    if (msg == WM_CHAR && wp >= L'a' && wp <= L'z') wp -= L'a' - L'A';
    return ::CallWindowProcW(form->edit_proc_, edit, msg, wp, lp);
}

LRESULT ReplayWin32Form::on_message(UINT msg, WPARAM wp, LPARAM lp, bool& handled) {
    (void)lp;
    switch (msg) {
    case WM_ACTIVATE:
        if (LOWORD(wp) != WA_INACTIVE) {
            ::SetFocus(txtCallsign);
            handled = true;
        }
        return 0;
    case WM_COMMAND:
        if (LOWORD(wp) == BitBtn1Id && (HIWORD(wp) == BN_CLICKED || HIWORD(wp) == 0)) {
            handled = true;
            BitBtn1Click();
        } else if (LOWORD(wp) == IDCANCEL) {
            // Escape: refused, as the close box is, until the run has ended.
            handled = true;
            if (AllowClose_) ::DestroyWindow(hwnd());
        }
        return 0;
    case WM_CLOSE:
        handled = true;
        if (AllowClose_) ::DestroyWindow(hwnd());
        return 0;
    }
    return 0;
}

void ReplayWin32Form::BitBtn1Click() {
    if (AllowClose_ || running_) return;  // the run happens once
    running_ = true;
    const int length = ::GetWindowTextLengthW(txtCallsign);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(txtCallsign, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got));
    RestoreRun run(data_dir_, start_dir_, platform::win32::narrow(text), *this);
    run.run();
    running_ = false;
}

void ReplayWin32Form::show_message(std::string_view text) { message_box(text, false); }
void ReplayWin32Form::show_error(std::string_view text) { message_box(text, true); }
void ReplayWin32Form::note(std::string_view) {}

void ReplayWin32Form::close_window() {
    // The run has ended; from here on the window may close.
    AllowClose_ = true;
    if (open()) ::DestroyWindow(hwnd());
}

}  // namespace qso::replay
