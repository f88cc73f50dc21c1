// The start of a table tool in a build without Qt (Windows, for now): the
// same work as without a display, always.
#include <cstdio>
#include <exception>

#include "common/report_text.h"
#include "platform/process.h"
#include "ui/app_shell.h"
#include "ui/headless_reporter.h"

namespace qso::ui {

int run_program(int argc, char** argv, const Program& program) {
    platform::let_writes_fail_past_size_limit();
    // UTF-8 arguments (on Windows from the wide command line, so a data
    // directory of any name arrives whole).
    const std::vector<std::string> args = platform::program_arguments(argc, argv);
    if (args.size() < 2) {
        std::fprintf(stderr, "%s\n", program.usage);
        return 2;
    }
    try {
        return program.headless(args[1]);
    } catch (...) {
        HeadlessReporter().print(error_message(std::current_exception()));
        return 1;
    }
}

}  // namespace qso::ui
