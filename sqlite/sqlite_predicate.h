// An SQL function of one integer argument that answers 1 or 0 by asking a
// C++ test, defined on one connection while the object lives. It lets a
// query keep only the rows a test picks while the engine scans, so that rows
// it drops are never decoded.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "sqlite/sqlite_connection.h"

struct sqlite3;

namespace qso::sqlite {

class IntegerPredicate {
public:
    using Test = bool (*)(void* context, std::int64_t value);

    // Defines `name` on `db` (usable only in the statements of this
    // program, never from the database's schema); `test` is called with
    // `context` for each value.
    IntegerPredicate(const Connection& db, std::string name, Test test, void* context);
    // Removes the definition; never throws.
    ~IntegerPredicate();
    // SQLite holds this object's address.
    IntegerPredicate(const IntegerPredicate&) = delete;
    IntegerPredicate& operator=(const IntegerPredicate&) = delete;

private:
    sqlite3* db_;
    std::string name_;
    std::pair<Test, void*> binding_;  // what the engine's calls reach
};

}  // namespace qso::sqlite
