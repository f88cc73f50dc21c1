#include "log/store_settings.h"

namespace qso {

sqlite::Connection open_log(const std::string& path, sqlite::OpenMode mode) {
    sqlite::Connection db(path, mode, kBusyTimeoutMs);
    if (mode == sqlite::OpenMode::ReadOnly) {
        // Reading in index order visits the table's pages in random order
        // when the rows were entered out of order. Mapping the file lets each
        // visit read the page where it lies instead of copying it through the
        // page cache; the bound keeps the memory a backup touches fixed
        // however large the log grows (pages beyond it are read the ordinary
        // way).
        db.exec("PRAGMA mmap_size = 201326592");
        db.exec("PRAGMA cache_size = -8192");
    } else {
        db.exec("PRAGMA cache_size = -32768");
    }
    return db;
}

}  // namespace qso
