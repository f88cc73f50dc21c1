#include "log/contacts_insert.h"

#include <vector>

#include "common/contact_fields.h"
#include "common/text.h"
#include "sqlite/sqlite_statement.h"

namespace qso {

std::string contacts_insert_sql(std::size_t rows) {
    std::string sql = "INSERT INTO \"Contacts\" (";
    for (std::size_t i = 0; i < kColumnNames.size(); ++i) {
        if (i) sql += ", ";
        sql += '"';
        sql += kColumnNames[i];
        sql += '"';
    }
    sql += ") VALUES ";
    // Plain "?" parameters are numbered in the order they appear, as "?1,
    // ?2, ..." would be; unlike those, the engine need not look each number
    // up among the ones before it when it prepares the statement, which for
    // a group of rows took longer than the rest of the preparing.
    for (std::size_t r = 0; r < rows; ++r) {
        sql += r ? ", (" : "(";
        for (std::size_t i = 0; i < kColumnNames.size(); ++i) sql += i ? ", ?" : "?";
        sql += ')';
    }
    return sql;
}

std::optional<std::string_view> missing_contacts_column(const sqlite::Connection& db) {
    sqlite::Statement probe(db, "SELECT * FROM \"Contacts\" LIMIT 0");
    std::vector<std::string> present;
    for (int i = 0; i < probe.column_count(); ++i) present.emplace_back(probe.column_name(i));
    for (Column c : kAssignOrder) {
        const std::string_view name = column_name(c);
        bool found = false;
        for (const std::string& p : present) found = found || equals_ignore_ascii_case(p, name);
        if (!found) return name;
    }
    return std::nullopt;
}

}  // namespace qso
