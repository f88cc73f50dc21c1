#include "log/contact_appender.h"

#include <vector>

#include "common/errors.h"
#include "common/text.h"
#include "log/store_settings.h"
#include "sqlite/sqlite_error.h"

namespace qso {

namespace {

std::vector<std::string> table_columns(const sqlite::Connection& db) {
    sqlite::Statement probe(db, "SELECT * FROM \"Contacts\" LIMIT 0");
    std::vector<std::string> names;
    for (int i = 0; i < probe.column_count(); ++i) names.emplace_back(probe.column_name(i));
    return names;
}

// The INSERT names every column from the fixed field table; values are bound.
std::string insert_sql() {
    std::string sql = "INSERT INTO \"Contacts\" (";
    for (int i = 0; i < kColumnCount; ++i) {
        if (i) sql += ", ";
        sql += '"';
        sql += kFields[static_cast<std::size_t>(i)].column_name;
        sql += '"';
    }
    sql += ") VALUES (";
    for (int i = 1; i <= kColumnCount; ++i) {
        if (i > 1) sql += ", ";
        sql += '?';
        sql += std::to_string(i);
    }
    sql += ')';
    return sql;
}

}  // namespace

ContactAppender::ContactAppender(const std::string& table_path)
    : db_(open_log(table_path, sqlite::OpenMode::ReadWrite)) {
    const std::vector<std::string> present = table_columns(db_);
    for (Column c : kAssignOrder) {
        std::string_view name = field(c).column_name;
        bool found = false;
        for (const std::string& p : present) found = found || equals_ignore_ascii_case(p, name);
        if (!found) {
            missing_column_ = std::string(name);
            return;
        }
    }
    insert_.emplace(db_, insert_sql());
}

void ContactAppender::check_sound() {
    // One finding is enough to refuse the file.
    sqlite::Statement check(db_, "PRAGMA quick_check(1)");
    std::string finding;
    try {
        if (check.step()) finding = check.column_text(0);
    } catch (const sqlite::EngineError& e) {
        // Damage bad enough to stop the check itself counts as a finding; any
        // other failure (such as a lock held too long) is reported as it is.
        if (!e.is(sqlite::ResultCode::corrupt) && !e.is(sqlite::ResultCode::not_a_database)) throw;
    }
    if (finding != "ok") throw EDBEngineError(db_.path() + ": database disk image is malformed");
}

void ContactAppender::append(const std::array<std::string_view, kColumnCount>& values) {
    if (missing_column_) throw EDatabaseError("Field '" + *missing_column_ + "' not found");
    if (!batch_) batch_.emplace(db_, sqlite::Transaction::Kind::Write);
    for (int i = 0; i < kColumnCount; ++i) {
        insert_->bind_text_in_place(i + 1, values[static_cast<std::size_t>(i)]);
    }
    try {
        insert_->step();
    } catch (...) {
        insert_->reset();
        throw;
    }
    insert_->reset();
    ++rows_;
    if (++rows_in_batch_ >= kRowsPerCommit) commit();
}

void ContactAppender::commit() {
    if (!batch_) return;
    batch_->commit();
    batch_.reset();
    rows_committed_ = rows_;
    rows_in_batch_ = 0;
}

}  // namespace qso
