#include "log/committed_log.h"

#include <optional>

#include "common/errors.h"
#include "log/store_settings.h"
#include "platform/file_status.h"

namespace qso {

namespace {

// Any read of a connection that may write rolls a hot journal back; a
// journal that is not hot (its writer still running) is left alone.
std::optional<std::string> roll_back(const std::string& path) {
    if (platform::is_read_only(path)) return "the log is read-only";
    if (!platform::may_write(path)) return "this user may not write the log";
    try {
        sqlite::Connection db(path, sqlite::OpenMode::ReadWrite, kBusyTimeoutMs);
        db.exec("SELECT count(*) FROM sqlite_master");
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
}

}  // namespace

sqlite::Connection open_committed_log(const std::string& path) {
    const std::string journal = path + "-journal";
    if (platform::kind_of(journal) != platform::EntryKind::regular) return open_log(path, sqlite::OpenMode::ReadOnly);
    const std::optional<std::string> not_rolled_back = roll_back(path);
    try {
        sqlite::Connection db = open_log(path, sqlite::OpenMode::ReadOnly);
        // The first read finds a journal that is still hot.
        db.exec("SELECT count(*) FROM sqlite_master");
        return db;
    } catch (const EDBEngineError&) {
        if (!not_rolled_back) throw;
        throw EDBEngineError(path + ": a program stopped while writing this log and left an unfinished transaction in " +
                             journal + ". It must be rolled back before the log can be read, which takes write "
                             "permission for the log and its directory (" + *not_rolled_back +
                             "). Give this user that permission, or open the log once with the program that keeps "
                             "it, and back up again: the rollback keeps every committed contact.");
    }
}

}  // namespace qso
