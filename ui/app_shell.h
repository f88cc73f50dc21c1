// The start of a table tool: with a display it shows the tool's window and
// runs the message loop; without one it runs the same work headless.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
namespace qso::ui::win32 {
class Form;
}
namespace qso::ui {
using Window = win32::Form;  // a plain Win32 window
}
#endif

namespace qso::ui {

struct Program {
    const char* name;   // application name, also the title of its message boxes
    const char* usage;  // one line, printed when run headless without an argument
    // The headless run; returns the exit code.
    std::function<int(const std::string& data_dir)> headless;
#ifdef _WIN32
    // Creates the window; the run happens inside its own events.
    std::function<std::unique_ptr<Window>(const std::string& data_dir)> window;
#else
    // File name of the library holding the window (ui/window_module.h),
    // looked for in lib/qsotools/ beside the program's bin/; loaded only
    // when a display may answer. nullptr: no windows in this build.
    const char* window_module;
#endif
};

// argv[1] is the data directory (empty text when absent).
int run_program(int argc, char** argv, const Program& program);

// The run without a window: `args` are the program's arguments, its name
// first. Without a data directory it prints the usage line (exit code 2).
int run_headless(const std::vector<std::string>& args, const Program& program);

}  // namespace qso::ui
