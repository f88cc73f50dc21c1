// Connection settings shared by the store's readers and writers.
#pragma once

#include "store/sqlite_connection.h"

namespace qso {

// How long a tool waits for another program's lock on the log before it gives
// up with an error.
inline constexpr int kBusyTimeoutMs = 3000;

void apply_read_settings(sqlite::Connection& db);
void apply_write_settings(sqlite::Connection& db);

}  // namespace qso
