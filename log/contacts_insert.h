// What every writer of the log builds its INSERT from: the statement for a
// number of rows, and the check that the table has every column it names.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "sqlite/sqlite_connection.h"

namespace qso {

// The INSERT of `rows` rows into the Contacts table: every column named from
// the fixed column list, every value a parameter, numbered from 1 in order
// (row by row, each row's columns in the list's order).
std::string contacts_insert_sql(std::size_t rows);

// The first column, in the order a row's columns are assigned, that the
// Contacts table of `db` lacks (any letter case matches), or nullopt.
std::optional<std::string_view> missing_contacts_column(const sqlite::Connection& db);

}  // namespace qso
