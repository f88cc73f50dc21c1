// Opening the log for reading when a program that wrote it stopped half way.
//
// Such a program leaves its rollback journal beside the log (Contacts.DB-
// journal). The next connection that may write the log rolls the unfinished
// transaction back as it first reads, and sees the contacts as they were
// last committed; a read-only connection cannot, and every read fails with
// "attempt to write a readonly database".
#pragma once

#include <string>

#include "sqlite/sqlite_connection.h"

namespace qso {

// Opens the existing log at `path` read-only (never creating it), with the
// settings of open_log, after an unfinished transaction left in its journal
// has been rolled back by a short connection that may write. The rollback
// restores the last committed state and changes no committed row. Throws
// EDBEngineError naming the log and the journal, in words a user can act on,
// when the journal is there and cannot be rolled back (a read-only log or
// directory); other errors as open_log.
sqlite::Connection open_committed_log(const std::string& path);

}  // namespace qso
