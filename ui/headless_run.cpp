#include <cstdio>
#include <exception>

#include "common/report_text.h"
#include "ui/app_shell.h"
#include "ui/headless_reporter.h"

namespace qso::ui {

int run_headless(const std::vector<std::string>& args, const Program& program) {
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
