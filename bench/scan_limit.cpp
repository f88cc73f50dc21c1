// qso_scan_limit: how fast this machine's SQLite hands out the log's rows in
// backup order when nothing is done with them, the yardstick for a backup.
//
//   qso_scan_limit DIR
//
// Opens DIR/Contacts.DB read-only with SQLite's default settings, steps
// "SELECT * FROM Contacts ORDER BY Date, Time, Callsign" to its end and takes
// every column of every row as text, as a backup must; writes nothing. Timed
// from the outside as a whole process, start and exit included, like the
// programs it is compared with. Prints the rows and the bytes of text read.
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qso_scan_limit DIR\n");
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/Contacts.DB";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return 1;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT * FROM Contacts ORDER BY Date, Time, Callsign", -1, &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "prepare failed: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    const int columns = sqlite3_column_count(stmt);
    std::uint64_t rows = 0, bytes = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            // The text itself, as a backup takes it, and its length.
            const unsigned char* text = sqlite3_column_text(stmt, c);
            bytes += static_cast<std::uint64_t>(sqlite3_column_bytes(stmt, c)) + (text != nullptr ? 1 : 0);
        }
        ++rows;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (rc != SQLITE_DONE) {
        std::fprintf(stderr, "step failed: %d\n", rc);
        return 1;
    }
    std::printf("%llu rows, %llu bytes of text\n", static_cast<unsigned long long>(rows),
                static_cast<unsigned long long>(bytes));
    return 0;
}
