#include "log/store_settings.h"

#include "sqlite/sqlite_statement.h"

namespace qso {

sqlite::Connection open_log(const std::string& path, sqlite::OpenMode mode) {
    sqlite::Connection db(path, mode, kBusyTimeoutMs);
    if (mode == sqlite::OpenMode::ReadOnly) {
        // Reading in index order visits the table's pages in random order
        // when the rows were entered out of order. Mapping the file lets each
        // visit read the page where it lies instead of copying it through the
        // page cache; every mapped page read stays resident, so the bound
        // (64 MiB: a log of some 400,000 contacts maps whole) keeps a backup
        // under 100 MB however large the log grows (pages beyond it are read
        // the ordinary way).
        static_assert(kReaderMappedBytes == 67108864);
        db.exec("PRAGMA mmap_size = 67108864");
        db.exec("PRAGMA cache_size = -8192");
    } else {
        db.exec("PRAGMA cache_size = -32768");
    }
    return db;
}

namespace {

long long pragma_value(const sqlite::Connection& db, const char* sql) {
    sqlite::Statement pragma(db, sql);
    const long long value = pragma.step() ? pragma.column_int64(0) : 0;
    pragma.reset();
    return value;
}

}  // namespace

long long log_file_bytes(const sqlite::Connection& db) {
    return pragma_value(db, "PRAGMA page_count") * pragma_value(db, "PRAGMA page_size");
}

}  // namespace qso
