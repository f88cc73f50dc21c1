#include "log/committed_log.h"

#include <optional>

#include "common/errors.h"
#include "log/store_settings.h"
#include "platform/file_status.h"
#include "platform/paths.h"
#include "platform/read_only_file.h"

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

// Whether the database file at `path` is in WAL mode: its header's write and
// read format versions (bytes 18 and 19) are 2.
bool in_wal_mode(const std::string& path) {
    std::optional<platform::ReadOnlyFile> file = platform::ReadOnlyFile::open_regular(path);
    char header[20];
    if (!file) return false;
    const std::optional<std::size_t> got = file->read_at(0, header, sizeof header);
    return got && *got == sizeof header && header[18] == 2 && header[19] == 2;
}

// A WAL-mode log is read through its shared-memory index beside it
// (Contacts.DB-shm), which even a reader must create when it is missing;
// in a folder this user may not write, SQLite only says "attempt to write a
// readonly database".
sqlite::Connection open_wal_log(const std::string& path) {
    try {
        sqlite::Connection db = open_log(path, sqlite::OpenMode::ReadOnly);
        db.exec("SELECT count(*) FROM sqlite_master");
        return db;
    } catch (const EDBEngineError&) {
        std::string folder = platform::directory_of(path);
        if (platform::may_write(folder)) throw;
        while (folder.size() > 1 && platform::is_separator(folder.back())) folder.pop_back();
        throw EDBEngineError(path + ": this log is in WAL mode, and SQLite reads such a log only where it may write "
                             "the log's index beside it, but the folder " + folder + " is read-only for this user. "
                             "Make the folder writable, or copy the log (with any " + path +
                             "-wal file) to a writable folder and read the copy.");
    }
}

}  // namespace

sqlite::Connection open_committed_log(const std::string& path) {
    const std::string journal = path + "-journal";
    if (platform::kind_of(journal) != platform::EntryKind::regular) {
        if (in_wal_mode(path)) return open_wal_log(path);
        return open_log(path, sqlite::OpenMode::ReadOnly);
    }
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
