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
    std::size_t n = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        sql += r ? ", (" : "(";
        for (std::size_t i = 0; i < kColumnNames.size(); ++i) {
            if (i) sql += ", ";
            sql += '?';
            sql += std::to_string(++n);
        }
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
