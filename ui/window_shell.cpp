#include "ui/window_shell.h"

#include <cstdio>
#include <exception>
#include <string>

#include <QApplication>
#include <QWidget>

#include "common/report_text.h"
#include "ui/display_presence.h"
#include "ui/display_probe.h"
#include "ui/headless_reporter.h"
#include "ui/message_boxes.h"
#include "ui/window_module.h"

namespace qso::ui {

int run_window(int argc, char** argv, const char* name, const MakeWindow& make_window) {
    const std::string data_dir = argc > 1 ? argv[1] : "";
    const DisplayProbe display(argc, argv);
    if (!display.available()) {
        if (!display.silent().empty())
            HeadlessReporter().print(std::string(name) + ": no window: " + silent_displays_text(display.silent()) +
                                     "; running without one");
        return kNoWindowShown;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(name);
    try {
        std::unique_ptr<QWidget> window = make_window(data_dir);
        window->show();
        // Some platforms activate a window inside show(), so a run that
        // starts on activation may already have ended and closed it; the
        // loop would then wait for a window that is gone.
        if (window->isVisible()) QApplication::exec();
    } catch (...) {
        show_error_box(nullptr, error_message(std::current_exception()));
    }
    return 0;
}

int window_main(int abi, int argc, char** argv, const char* name, const MakeWindow& make_window) noexcept {
    if (abi != kWindowModuleAbi) return kWrongWindowModuleAbi;
    try {
        return run_window(argc, argv, name, make_window);
    } catch (...) {
        // Past the program's own handlers: nothing may cross back into it.
        try {
            HeadlessReporter().print(error_message(std::current_exception()));
        } catch (...) {
        }
        return 1;
    }
}

}  // namespace qso::ui
