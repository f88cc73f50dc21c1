#include "store/store_settings.h"

namespace qso {

void apply_read_settings(sqlite::Connection& db) {
    // A larger page cache keeps index-order reads of a shuffled table from
    // re-reading pages.
    db.exec("PRAGMA cache_size = -32768");
}

void apply_write_settings(sqlite::Connection& db) { db.exec("PRAGMA cache_size = -32768"); }

}  // namespace qso
