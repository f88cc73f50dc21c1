// A transaction that rolls back unless committed.
#pragma once

#include "sqlite/sqlite_connection.h"

namespace qso::sqlite {

class Transaction {
public:
    enum class Kind { Read, Write };
    // A read transaction keeps one snapshot for all its statements; a write
    // transaction takes the write lock at once, waiting up to the busy timeout.
    Transaction(Connection& db, Kind kind);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Connection& db_;
    bool active_ = true;
};

}  // namespace qso::sqlite
