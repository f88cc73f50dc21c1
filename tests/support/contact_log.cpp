#include "tests/support/contact_log.h"

#include <sqlite3.h>

#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace qso::test {

namespace {

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

Db open(const std::string& path, bool create) {
    sqlite3* raw = nullptr;
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) throw std::runtime_error("cannot open " + path);
    sqlite3_busy_timeout(raw, 10000);
    return db;
}

void exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error("SQL failed: " + msg + " in " + sql);
    }
}

}  // namespace

void create_log(const std::string& path) {
    Db db = open(path, true);
    exec(db.get(), read_file(QSO_SCHEMA_FILE));
}

void create_log_with_columns(const std::string& path, int columns) {
    std::string sql = "CREATE TABLE Contacts (";
    for (int i = 0; i < columns; ++i) {
        if (i) sql += ", ";
        sql += i < kColumnCount ? std::string(kColumnNames[static_cast<std::size_t>(i)])
                                : "Extra" + std::to_string(i - kColumnCount + 1);
        sql += " TEXT";
    }
    sql += ")";
    Db db = open(path, true);
    exec(db.get(), sql);
}

void insert_rows(const std::string& path, const std::vector<ContactRow>& rows) {
    Db db = open(path, false);
    sqlite3_stmt* probe = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT * FROM Contacts LIMIT 0", -1, &probe, nullptr);
    int columns = std::min(sqlite3_column_count(probe), kColumnCount);
    sqlite3_finalize(probe);
    std::string sql = "INSERT INTO Contacts (";
    for (int i = 0; i < columns; ++i) {
        sql += (i ? ", " : "") + std::string(kColumnNames[static_cast<std::size_t>(i)]);
    }
    sql += ") VALUES (";
    for (int i = 0; i < columns; ++i) sql += i ? ", ?" : "?";
    sql += ")";
    exec(db.get(), "BEGIN");
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db.get()));
    for (const ContactRow& row : rows) {
        for (int i = 0; i < columns; ++i) {
            const std::string& v = row.values[static_cast<std::size_t>(i)];
            sqlite3_bind_text(st, i + 1, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        }
        if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db.get()));
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(db.get(), "COMMIT");
}

std::vector<ContactRow> read_rows(const std::string& path) {
    Db db = open(path, false);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.get(), "SELECT * FROM Contacts ORDER BY rowid", -1, &st, nullptr) !=
        SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db.get()));
    int columns = std::min(sqlite3_column_count(st), kColumnCount);
    std::vector<ContactRow> rows;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ContactRow row;
        for (int i = 0; i < columns; ++i) {
            auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            if (p) row.values[static_cast<std::size_t>(i)].assign(p, static_cast<std::size_t>(sqlite3_column_bytes(st, i)));
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    return rows;
}

long long count_rows(const std::string& path) {
    Db db = open(path, false);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT count(*) FROM Contacts", -1, &st, nullptr);
    long long n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
}

std::string query_value(const std::string& path, const std::string& sql) {
    Db db = open(path, false);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db.get()));
    std::string out;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return out;
}

void exec_sql(const std::string& path, const std::string& sql) {
    Db db = open(path, true);
    exec(db.get(), sql);
}

void overwrite_page_with_garbage(const std::string& path, long page_number) {
    const long page_size = std::stol(query_value(path, "PRAGMA page_size"));
    std::mt19937 gen(static_cast<unsigned>(page_number));
    std::string garbage(static_cast<std::size_t>(page_size), '\0');
    for (char& c : garbage) c = static_cast<char>(gen() & 0xFF);
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp((page_number - 1) * page_size);
    f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    if (!f) throw std::runtime_error("cannot overwrite page " + std::to_string(page_number) + " of " + path);
}

void create_log_with_damaged_index(const std::string& path) {
    create_log(path);
    exec_sql(path,
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
             "INSERT INTO Contacts (Date, Time, Callsign, Remarks) "
             "SELECT printf('2025/06/%02d', 1 + i % 28), printf('%02d:%02d:00', i % 24, i % 60), "
             "'K' || i, 'row ' || i FROM n");
    // The index's pages in key order: dbstat's paths sort as the tree does.
    const std::string leaves = query_value(
        path, "SELECT count(*) FROM dbstat WHERE name = 'ContactsByDateTimeCall' AND pagetype = 'leaf'");
    if (std::stol(leaves) < 2) throw std::runtime_error("the index of " + path + " fits one page");
    const std::string last_leaf = query_value(
        path, "SELECT pageno FROM dbstat WHERE name = 'ContactsByDateTimeCall' AND pagetype = 'leaf' "
              "ORDER BY path DESC LIMIT 1");
    overwrite_page_with_garbage(path, std::stol(last_leaf));
}

ContactRow make_row(std::initializer_list<std::pair<Column, std::string>> values) {
    ContactRow row;
    for (const auto& [c, v] : values) row[c] = v;
    return row;
}

}  // namespace qso::test
