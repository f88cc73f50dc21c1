// The start of a table tool on a system whose windows live in a library of
// their own: the library, and with it the window toolkit, is loaded only
// when a display may answer, so a headless run loads nothing of it.
#include <optional>
#include <string>

#include "platform/loadable_module.h"
#include "platform/process.h"
#include "ui/app_shell.h"
#include "ui/display_presence.h"
#include "ui/headless_reporter.h"
#include "ui/window_module.h"

#ifndef QSO_WINDOW_MODULE_DIR
#error "QSO_WINDOW_MODULE_DIR: where the window libraries lie, from the program's directory"
#endif

namespace qso::ui {

namespace {

// The window run's exit code; nullopt when the run is to go on headless, the
// reason said on standard error when it is more than the lack of a display.
std::optional<int> run_in_window(int argc, char** argv, const Program& program) {
    const std::string dir = platform::executable_directory();
    const std::string path = dir + QSO_WINDOW_MODULE_DIR + program.window_module;
    std::string error;
    std::optional<int> code;
    if (dir.empty()) {
        error = "the program cannot tell where its own file lies";
    } else if (auto module = platform::LoadableModule::open(path, error)) {
        if (auto entry = reinterpret_cast<WindowMain>(module->symbol(kWindowMainSymbol, error))) {
            const int result = entry(kWindowModuleAbi, argc, argv);
            if (result == kWrongWindowModuleAbi)
                error = path + ": a window library of another build of qsotools";
            else if (result != kNoWindowShown)
                code = result;
        }
    }
    if (!error.empty())
        HeadlessReporter().print(std::string(program.name) + ": no window: " + error +
                                 " (the window libraries come with the package qsotools-gui); running without one");
    return code;
}

}  // namespace

int run_program(int argc, char** argv, const Program& program) {
    // A write past a file-size limit must fail with an error we report, not
    // end the program before it can clean up.
    platform::let_writes_fail_past_size_limit();
    if (program.window_module) {
        SilentDisplays silent;
        if (display_may_answer(silent)) {
            if (const auto code = run_in_window(argc, argv, program)) return *code;
        } else if (!silent.empty()) {
            HeadlessReporter().print(std::string(program.name) + ": no window: " + silent_displays_text(silent) +
                                     "; running without one");
        }
    }
    return run_headless(platform::program_arguments(argc, argv), program);
}

}  // namespace qso::ui
