// --help and --version, answered alike by all six programs before they look
// at their arguments in any other way.
#pragma once

#include <cstdio>
#include <optional>

namespace qso {

enum class Tool { qsokeep, qsoreplay, copyhop, erasehop, qsoexport, qsoimport };

// When "--help" or "--version" is the one and only argument, prints the
// tool's help or its version to `out` and returns the exit code (0, or 1 when
// the text could not be written). Otherwise returns nothing and prints
// nothing: "./--help", "--help" followed by more arguments and every other
// command line stay the tool's own, so a data directory or file named like an
// option is still reachable.
std::optional<int> answer_help_or_version(Tool tool, int argc, const char* const* argv,
                                          std::FILE* out = stdout);

// "qsokeep (qsotools) 1.0" and a line end: the project version of the build.
const char* version_text(Tool tool);

// The project version alone ("1.0"), as files written by the tools name it.
const char* project_version();

}  // namespace qso
