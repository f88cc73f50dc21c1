#include "qsokeep/keep_win32_form.h"

#include "qsokeep/backup_run.h"
#include "common/data_paths.h"

namespace qso::keep {

namespace {
// Posted on the first activation: the run starts once the activation has
// been handled, never inside it.
constexpr UINT kStartRun = WM_APP + 1;
// A window the system shows but does not activate (another program keeps
// the foreground) would never back up: it starts this long after showing.
constexpr UINT_PTR kActivationTimer = 1;
constexpr UINT kActivationWaitMs = 1000;
}  // namespace

KeepWin32Form::KeepWin32Form(std::string data_dir, bool verify)
    : Form(L"Backing Up Data", 287, 51),
      data_dir_(std::move(data_dir)),
      start_dir_(current_directory()),
      verify_(verify) {
    Label1 = add_control(L"STATIC", L"About to Backup Data...", SS_LEFT | SS_NOPREFIX, 0, Label1Id);
    start_layout();
}

void KeepWin32Form::lay_out(UINT dpi) {
    ui::win32::Font font = form_font(19, true, dpi);
    ::SendMessageW(Label1, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    label_font_ = std::move(font);
    place_label_and_grow(Label1, {32, 16, 219, 24}, dpi);
}

LRESULT KeepWin32Form::on_message(UINT msg, WPARAM wp, LPARAM lp, bool& handled) {
    (void)lp;
    switch (msg) {
    case WM_ACTIVATE:
        // The backup runs once, on the first activation; later activations
        // (when a message box closes) do not start it again.
        if (LOWORD(wp) != WA_INACTIVE && !run_started_) {
            run_started_ = true;
            ::PostMessageW(hwnd(), kStartRun, 0, 0);
        }
        break;
    case WM_SHOWWINDOW:
        if (wp && !run_started_) ::SetTimer(hwnd(), kActivationTimer, kActivationWaitMs, nullptr);
        break;
    case WM_TIMER:
        if (wp != kActivationTimer) break;
        handled = true;
        ::KillTimer(hwnd(), kActivationTimer);
        if (!run_started_) {
            run_started_ = true;
            ::PostMessageW(hwnd(), kStartRun, 0, 0);
        }
        return 0;
    case kStartRun:
        ::KillTimer(hwnd(), kActivationTimer);
        handled = true;
        FormActivate();
        return 0;
    }
    return 0;
}

void KeepWin32Form::FormActivate() {
    BackupRun run(data_dir_, start_dir_, *this, {.verify = verify_, .on_write = {}});
    run.run();
}

void KeepWin32Form::show_message(std::string_view text) { message_box(text, false); }
void KeepWin32Form::show_error(std::string_view text) { message_box(text, true); }
void KeepWin32Form::note(std::string_view) {}
void KeepWin32Form::close_window() {
    if (open()) ::DestroyWindow(hwnd());
}

}  // namespace qso::keep
