#include "sqlite/sqlite_predicate.h"

#include <sqlite3.h>

#include <utility>

namespace qso::sqlite {

namespace {

void call_test(sqlite3_context* context, int, sqlite3_value** values) {
    const auto* binding = static_cast<const std::pair<IntegerPredicate::Test, void*>*>(sqlite3_user_data(context));
    sqlite3_result_int(context, binding->first(binding->second, sqlite3_value_int64(values[0])) ? 1 : 0);
}

}  // namespace

IntegerPredicate::IntegerPredicate(const Connection& db, std::string name, Test test, void* context)
    : db_(db.handle()), name_(std::move(name)), binding_(test, context) {
    db.check(sqlite3_create_function_v2(db_, name_.c_str(), 1, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                        &binding_, call_test, nullptr, nullptr, nullptr));
}

IntegerPredicate::~IntegerPredicate() {
    (void)sqlite3_create_function_v2(db_, name_.c_str(), 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
}

}  // namespace qso::sqlite
