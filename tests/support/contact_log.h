// Real contact logs for tests: SQLite files made from the shipped table
// definition (or a layout with fewer columns), filled and read back directly
// through SQLite, independent of the store under test.
#pragma once

#include <string>
#include <vector>

#include "common/contact_row.h"

namespace qso::test {

// Creates `path` from the shipped table definition.
void create_log(const std::string& path);
// Creates `path` with a Contacts table of the first `columns` columns (more
// than 22 adds extra columns named Extra1, Extra2, ...).
void create_log_with_columns(const std::string& path, int columns);

// Inserts rows in the given order (only as many columns as the table has).
void insert_rows(const std::string& path, const std::vector<ContactRow>& rows);

// All rows in stored order (rowid), NULL as empty text.
std::vector<ContactRow> read_rows(const std::string& path);
long long count_rows(const std::string& path);
// The first column of the first row of a query, as text.
std::string query_value(const std::string& path, const std::string& sql);

// Runs SQL against the file, creating it if need be (for tests that shape a
// log by hand).
void exec_sql(const std::string& path, const std::string& sql);

// Overwrites page `page_number` (counted from 1) of the SQLite file at `path`
// with bytes of chance, the same for the same page.
void overwrite_page_with_garbage(const std::string& path, long page_number);

// Creates a log of 3,000 rows dated 2025 whose index has its last leaf page
// (the one with the largest keys) overwritten: reading the table through its
// index fails with "database disk image is malformed", yet a row dated
// earlier goes in without touching the damaged page, so only a check of the
// whole file finds the damage before a write.
void create_log_with_damaged_index(const std::string& path);

// A row from a list of (column, value) pairs; other columns empty.
ContactRow make_row(std::initializer_list<std::pair<Column, std::string>> values);

}  // namespace qso::test
