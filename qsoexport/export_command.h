// The command line of qsoexport: `qsoexport DIR FILE`. Exit status 0 when
// the export is complete, 1 when it failed (a message naming the file on
// standard error), 2 for a command line of another shape (the usage line)
// or a FILE that is the log or its backup.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace qso::exporter {

inline constexpr const char* kUsage = "usage: qsoexport DIR FILE  (FILE ending in .adi or .adx, or - for ADI on standard output)";

// The creation time for the header: SOURCE_DATE_EPOCH (seconds since 1970,
// UTC) when given, so that the same log gives the same bytes; else now.
// Throws EConvertError for a SOURCE_DATE_EPOCH that is no such number.
std::string created_timestamp(const char* source_date_epoch);

int run_command(int argc, const char* const* argv, std::FILE* err = stderr);

}  // namespace qso::exporter
