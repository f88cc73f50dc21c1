// What a table tool and the library holding its window agree on: one C entry
// point, so that the program itself links no window toolkit and loads it only
// when a window will be shown. Plain C types only across the boundary.
#pragma once

namespace qso::ui {

// The entry point's name and type: `abi` is kWindowModuleAbi, `argc` and
// `argv` the program's (argv[1] the data directory). Returns the exit code of
// a run in a window, or one of the codes below; no exception leaves it.
inline constexpr const char* kWindowMainSymbol = "qso_window_main";
extern "C" {
using WindowMain = int (*)(int abi, int argc, char** argv);
}

// Raised whenever the meaning of the call changes, so that a library of
// another build is refused rather than misread.
inline constexpr int kWindowModuleAbi = 1;

// No window can be shown here after all (the toolkit found no display): the
// program runs headless.
inline constexpr int kNoWindowShown = -1;
// The library was built for another kWindowModuleAbi.
inline constexpr int kWrongWindowModuleAbi = -2;

}  // namespace qso::ui
