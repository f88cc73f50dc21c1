// How the store opens the log: one place for the lock wait and the page
// settings of its readers and writers.
#pragma once

#include <string>

#include "sqlite/sqlite_connection.h"

namespace qso {

// How long a tool waits for another program's lock on the log before it gives
// up with an error.
inline constexpr int kBusyTimeoutMs = 3000;

// The most bytes of the log a reader maps (see open_log()).
inline constexpr long long kReaderMappedBytes = 64LL << 20;

// Opens the existing log at `path` (never creating it) with the settings for
// reading it whole in index order, or for appending to it.
sqlite::Connection open_log(const std::string& path, sqlite::OpenMode mode);

// The bytes of the database file `db` has open, as its pages count them.
long long log_file_bytes(const sqlite::Connection& db);

}  // namespace qso
