// What the process was started with.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qso::platform {

// The whole command line as the caller wrote it, program name included, in
// UTF-8: Windows hands it over in one piece (GetCommandLineW). nullopt on
// POSIX, where the caller's shell has already split it into arguments.
std::optional<std::string> process_command_line();

// The program's arguments in UTF-8, the program name first: on Windows split
// from the wide command line by the system's rules (so non-ASCII names
// survive whatever the ANSI code page), on POSIX argv as it is.
std::vector<std::string> program_arguments(int argc, const char* const* argv);

// Past a file size limit, let a write fail (so its temporary file is cleaned
// up and the old file kept) instead of the process being killed halfway.
// Windows has no such limit and no such signal.
void let_writes_fail_past_size_limit() noexcept;

// The value of environment variable `name` in UTF-8, or nullopt when it is
// not set (an empty value is set). Windows hands it over as UTF-16, so a
// value outside the ANSI code page survives.
std::optional<std::string> environment_variable(const char* name);

}  // namespace qso::platform
