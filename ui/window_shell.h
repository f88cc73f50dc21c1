// The Qt side of a table tool, run inside its window library: probes the
// display in earnest, then shows the window and runs the message loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace qso::ui {

using MakeWindow = std::function<std::unique_ptr<QWidget>(const std::string& data_dir)>;

// argv[1] is the data directory (empty text when absent). Returns 0 once the
// window has run, or kNoWindowShown (ui/window_module.h) when the platform
// cannot start here and nothing was done.
int run_window(int argc, char** argv, const char* name, const MakeWindow& make_window);

// The body of a window library's entry point: checks `abi`, runs
// run_window and turns anything thrown into a line on standard error and
// exit code 1.
int window_main(int abi, int argc, char** argv, const char* name, const MakeWindow& make_window) noexcept;

}  // namespace qso::ui

// Exports the one entry point of a window library (see ui/window_module.h).
#define QSO_WINDOW_MAIN extern "C" __attribute__((visibility("default"))) int qso_window_main
