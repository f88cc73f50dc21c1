#include "ui/app_shell.h"

#include <cstdio>
#include <exception>

#include <QApplication>
#include <QWidget>

#include "common/report_text.h"
#include "platform/process.h"
#include "ui/display_probe.h"
#include "ui/headless_reporter.h"
#include "ui/message_boxes.h"

namespace qso::ui {

int run_program(int argc, char** argv, const Program& program) {
    // A write past a file-size limit must fail with an error we report, not
    // end the program before it can clean up.
    platform::let_writes_fail_past_size_limit();
    const std::string data_dir = argc > 1 ? argv[1] : "";

    const DisplayProbe display(argc, argv);
    if (!display.available()) {
        if (argc < 2) {
            std::fprintf(stderr, "%s\n", program.usage);
            return 2;
        }
        try {
            return program.headless(data_dir);
        } catch (...) {
            HeadlessReporter().print(error_message(std::current_exception()));
            return 1;
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(program.name);
    try {
        std::unique_ptr<QWidget> window = program.window(data_dir);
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

}  // namespace qso::ui
