// The start of a table tool in a build without windows: the same work as
// without a display, always.
#include "platform/process.h"
#include "ui/app_shell.h"

namespace qso::ui {

int run_program(int argc, char** argv, const Program& program) {
    platform::let_writes_fail_past_size_limit();
    // UTF-8 arguments (on Windows from the wide command line, so a data
    // directory of any name arrives whole).
    return run_headless(platform::program_arguments(argc, argv), program);
}

}  // namespace qso::ui
