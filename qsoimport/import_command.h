// The command line of qsoimport:
//   qsoimport [--dry-run] [--window MINUTES] [--keep-duplicates] [--operator CALL] DIR FILE...
// Exit status 0 when the run completed (records left out included), 1 when it
// failed (the log unchanged, the reason on standard error), 2 for a command
// line of another shape (the usage line).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "qsoimport/import_run.h"

namespace qso::importer {

inline constexpr const char* kUsage =
    "usage: qsoimport [--dry-run] [--window MINUTES] [--keep-duplicates] [--operator CALL] DIR FILE...";

// The widest window: a whole day.
inline constexpr int kMaxWindowMinutes = 1440;

// The options and operands, or nothing for a command line of another shape
// (`error` then says what is wrong). `args` holds the program name first.
std::optional<ImportOptions> parse_command_line(const std::vector<std::string>& args, std::string& error);

int run_command(int argc, const char* const* argv, std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace qso::importer
