// qsokeep's "Backing Up Data" window in plain Win32. It starts the backup on
// its first activation and closes itself when the run ends; the run itself
// lives in BackupRun.
#pragma once

#include <string>

#include "common/run_view.h"
#include "ui/win32/form.h"

namespace qso::keep {

class KeepWin32Form final : public ui::win32::Form, public RunView {
public:
    // `verify`: the run checks the new backup before it replaces the old one.
    explicit KeepWin32Form(std::string data_dir, bool verify = false);

    // The label's control id (GetDlgItem finds it by it) and handle.
    static constexpr int Label1Id = 101;
    HWND Label1 = nullptr;

    // RunView
    void show_message(std::string_view text) override;
    void show_error(std::string_view text) override;
    void note(std::string_view text) override;
    void close_window() override;

protected:
    LRESULT on_message(UINT msg, WPARAM wp, LPARAM lp, bool& handled) override;
    void lay_out(UINT dpi) override;

private:
    void FormActivate();

    std::string data_dir_;
    std::string start_dir_;
    bool verify_ = false;
    bool run_started_ = false;
    ui::win32::Font label_font_;
};

}  // namespace qso::keep
