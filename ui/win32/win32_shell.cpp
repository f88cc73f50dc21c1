// The start of a table tool on Windows: it shows the tool's window and runs
// the message loop. Only where the system can make no window at all (no
// desktop, as under wine without an X display) does it run headless, as on
// Linux without a display.
#include <exception>

#include "common/report_text.h"
#include "platform/process.h"
#include "platform/win32/wide_text.h"
#include "ui/app_shell.h"
#include "ui/win32/form.h"

namespace qso::ui {

int run_program(int argc, char** argv, const Program& program) {
    platform::let_writes_fail_past_size_limit();
    // UTF-8 arguments from the wide command line, so a data directory of
    // any name arrives whole.
    const std::vector<std::string> args = platform::program_arguments(argc, argv);
    const std::string data_dir = args.size() > 1 ? args[1] : "";
    std::unique_ptr<win32::Form> window;
    try {
        window = program.window(data_dir);
    } catch (const win32::NoWindow&) {
        return run_headless(args, program);
    } catch (...) {
        const std::wstring text = platform::win32::widen(error_message(std::current_exception()));
        const std::wstring title = platform::win32::widen(program.name);
        ::MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
        return 0;
    }
    window->set_box_title(program.name);
    window->show();
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Tab, Enter (the default button) and Escape as in a dialog.
        if (window->open() && ::IsDialogMessageW(window->hwnd(), &msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    return 0;
}

}  // namespace qso::ui
