#include "sqlite/sqlite_statement.h"

#include <sqlite3.h>

namespace qso::sqlite {

void Statement::Finalizer::operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }

Statement::Statement(const Connection& db, std::string_view sql) : db_(db.handle()), path_(db.path()) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v3(db.handle(), sql.data(), static_cast<int>(sql.size()),
                                SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    stmt_.reset(raw);
    db.check(rc);
}

bool Statement::step() {
    int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail_with(db_, path_, rc);
}

void Statement::reset() {
    // After a step that ended in SQLITE_ROW or SQLITE_DONE this is
    // SQLITE_OK; anything else is news.
    int rc = sqlite3_reset(stmt_.get());
    if (rc != SQLITE_OK) fail_with(db_, path_, rc);
}

void Statement::reset_after_failure() noexcept { (void)sqlite3_reset(stmt_.get()); }

int Statement::column_count() const { return sqlite3_column_count(stmt_.get()); }

std::string_view Statement::column_name(int i) const {
    const char* n = sqlite3_column_name(stmt_.get(), i);
    return n ? std::string_view(n) : std::string_view();
}

std::string_view Statement::column_text(int i) const {
    // The column's value object read directly: one entry into the
    // statement instead of two. A connection is only ever used by one
    // thread at a time here, which is what reading such a value needs.
    sqlite3_value* value = sqlite3_column_value(stmt_.get(), i);
    auto* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
    if (!p) return {};
    return {p, static_cast<std::size_t>(sqlite3_value_bytes(value))};
}

std::int64_t Statement::column_int64(int i) const { return sqlite3_column_int64(stmt_.get(), i); }

namespace {

// A non-null pointer even for empty text, so the value is '' and not NULL.
const char* text_pointer(std::string_view value) {
    static constexpr char kEmpty[] = "";
    return value.empty() ? kEmpty : value.data();
}

}  // namespace

void Statement::bind_text_in_place(int index, std::string_view value) {
    int rc = sqlite3_bind_text64(stmt_.get(), index, text_pointer(value), value.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (rc != SQLITE_OK) fail_with(db_, path_, rc);
}

void Statement::bind_int64(int index, std::int64_t value) {
    int rc = sqlite3_bind_int64(stmt_.get(), index, value);
    if (rc != SQLITE_OK) fail_with(db_, path_, rc);
}

}  // namespace qso::sqlite
