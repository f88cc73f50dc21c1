// qsoreplay's "Initial Setup" window in plain Win32: asks the operator's
// callsign and restores the backup when OK is pressed. The run itself lives
// in RestoreRun.
#pragma once

#include <string>

#include "common/run_view.h"
#include "ui/win32/form.h"

namespace qso::replay {

class ReplayWin32Form final : public ui::win32::Form, public RunView {
public:
    explicit ReplayWin32Form(std::string data_dir);

    // The controls' ids (GetDlgItem finds them by these) and handles.
    static constexpr int Label1Id = 101;
    static constexpr int txtCallsignId = 102;
    static constexpr int BitBtn1Id = IDOK;
    HWND Label1 = nullptr;
    HWND txtCallsign = nullptr;
    HWND BitBtn1 = nullptr;

    bool AllowClose() const { return AllowClose_; }

    // RunView
    void show_message(std::string_view text) override;
    void show_error(std::string_view text) override;
    void note(std::string_view text) override;
    void close_window() override;

protected:
    LRESULT on_message(UINT msg, WPARAM wp, LPARAM lp, bool& handled) override;
    void lay_out(UINT dpi) override;
    COLORREF label_colour(HWND label) const override;

private:
    static LRESULT CALLBACK txtCallsign_proc(HWND edit, UINT msg, WPARAM wp, LPARAM lp);
    void BitBtn1Click();

    std::string data_dir_;
    std::string start_dir_;
    bool AllowClose_ = false;
    bool running_ = false;
    WNDPROC edit_proc_ = nullptr;  // the EDIT class's own procedure
    ui::win32::Font label_font_;
    ui::win32::Font form_font_;
};

}  // namespace qso::replay
