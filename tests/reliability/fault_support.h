// Helpers for the fault tests: running a program while measuring its memory,
// telling a clean end from a crash, large logs made inside SQLite, and rows
// read back one at a time so that big logs are never held whole.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/contact_row.h"

namespace qso::test {

struct Outcome {
    int exit_code = -1;  // -1 when ended by a signal
    int signal = 0;
    bool timed_out = false;
    std::string err;
    long max_rss_kb = 0;  // the program's own peak resident memory
};

// Runs `program` headless with `stdin_text` on standard input, in `cwd` if
// given; standard error is kept whole, however long.
Outcome run_measured(const std::string& program, const std::vector<std::string>& args,
                     const std::string& stdin_text = {}, int timeout_seconds = 300, const std::string& cwd = {});

// The same with the file (or device, or directory) at `stdin_path` opened
// for reading as standard input.
Outcome run_measured_reading(const std::string& stdin_path, const std::string& program,
                             const std::vector<std::string>& args, int timeout_seconds = 300);

// Whether the run ended by itself without a signal, a hang or a sanitizer
// report (a sanitizer may end with exit code 1, like an ordinary failure).
::testing::AssertionResult ended_cleanly(const Outcome& o);

// Adds `rows` rows numbered first..first+rows-1 in one statement; row n has
// Callsign "K<n>", Remarks "row <n>" and the other columns derived from n.
void add_numbered_rows(const std::string& log, long first, long rows);
// The one INSERT statement that add_numbered_rows runs.
std::string numbered_rows_sql(long first, long rows);

// Calls `each` with every row of the log in rowid order; stops early when it
// returns false.
void for_each_row(const std::string& log, const std::function<bool(const ContactRow&)>& each);

// The result of PRAGMA integrity_check ("ok" for a sound file).
std::string integrity(const std::string& log);

// Names in `dir` that start with `prefix`.
std::vector<std::string> files_starting_with(const std::string& dir, const std::string& prefix);

}  // namespace qso::test
