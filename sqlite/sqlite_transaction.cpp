#include "sqlite/sqlite_transaction.h"

#include <sqlite3.h>

namespace qso::sqlite {

Transaction::Transaction(Connection& db, Kind kind) : db_(db) {
    db_.exec(kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
    if (active_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    db_.exec("COMMIT");
    active_ = false;
}

}  // namespace qso::sqlite
