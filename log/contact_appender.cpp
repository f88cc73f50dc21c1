#include "log/contact_appender.h"

#include <exception>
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

// The INSERT names every column from the fixed field table; values are bound,
// `rows` rows of them.
std::string insert_sql(std::size_t rows) {
    std::string sql = "INSERT INTO \"Contacts\" (";
    for (int i = 0; i < kColumnCount; ++i) {
        if (i) sql += ", ";
        sql += '"';
        sql += kFields[static_cast<std::size_t>(i)].column_name;
        sql += '"';
    }
    sql += ") VALUES ";
    int n = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        sql += r ? ", (" : "(";
        for (int i = 0; i < kColumnCount; ++i) {
            if (i) sql += ", ";
            sql += '?';
            sql += std::to_string(++n);
        }
        sql += ')';
    }
    return sql;
}

// Whether the engine's program for `sql` (an INSERT) can refuse a row: only
// what a plain insert into a table and its ordinary indexes needs is allowed.
// A unique index, a NOT NULL or CHECK constraint, a trigger, a foreign key or
// a strict column brings other steps (or a Halt with an error code), and
// anything unknown counts as a possible refusal.
bool insert_is_plain(const sqlite::Connection& db, const std::string& sql) {
    static constexpr std::string_view kPlain[] = {
        "Init",   "Transaction", "TableLock", "Goto",     "Noop",   "OpenWrite", "Variable", "Null",
        "SCopy",  "Copy",        "IntCopy",   "NewRowid", "Affinity", "MakeRecord", "IdxInsert", "Insert",
        "Halt",
    };
    sqlite::Statement explain(db, "EXPLAIN " + sql);
    while (explain.step()) {
        const std::string_view opcode = explain.column_text(1);
        bool known = false;
        for (std::string_view p : kPlain) known = known || opcode == p;
        if (!known) return false;
        if (opcode == "Halt" && explain.column_text(2) != "0") return false;
    }
    return true;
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
    insert_.emplace(db_, insert_sql(1));
    if (insert_is_plain(db_, insert_sql(1))) group_insert_.emplace(db_, insert_sql(kRowsPerGroup));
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

void ContactAppender::BoundTexts::bind(sqlite::Statement& statement, std::size_t i, std::string_view value) {
    std::string& text = texts_[i];
    if (bound_[i] && text == value) return;
    // Until the engine holds the new text, the parameter holds nothing known.
    bound_[i] = 0;
    text.assign(value);
    statement.bind_text_in_place(static_cast<int>(i + 1), text);
    bound_[i] = 1;
}

void ContactAppender::append(const std::array<std::string_view, kColumnCount>& values) {
    if (missing_column_) throw EDatabaseError("Field '" + *missing_column_ + "' not found");
    if (!batch_) batch_.emplace(db_, sqlite::Transaction::Kind::Write);
    if (!group_insert_) {
        store_one(values);
        after_stored(1);
        return;
    }
    const std::size_t first = waiting_rows_ * kColumnCount;
    try {
        for (std::size_t c = 0; c < kColumnCount; ++c) group_texts_.bind(*group_insert_, first + c, values[c]);
    } catch (...) {
        // The rows before this one are stored; this one then fails on its own.
        for (std::size_t c = 0; c < kColumnCount; ++c) group_texts_.forget(first + c);
        store_waiting_one_by_one();
        store_one(values);
        after_stored(1);
        return;
    }
    if (++waiting_rows_ < kRowsPerGroup) return;
    try {
        group_insert_->step();
    } catch (...) {
        // The failed statement stored nothing of the group. When the engine
        // gave up the whole transaction, nothing more can be stored.
        group_insert_->reset();
        if (!db_.in_transaction()) {
            waiting_rows_ = 0;
            throw;
        }
        store_waiting_one_by_one();
        return;
    }
    group_insert_->reset();
    waiting_rows_ = 0;
    after_stored(kRowsPerGroup);
}

void ContactAppender::store_one(const std::array<std::string_view, kColumnCount>& values) {
    for (std::size_t c = 0; c < kColumnCount; ++c) insert_texts_.bind(*insert_, c, values[c]);
    try {
        insert_->step();
    } catch (...) {
        insert_->reset();
        throw;
    }
    insert_->reset();
}

// The rows waiting for their group (a partial group at a commit, or a group
// whose statement failed), one statement each; the first that fails ends it.
void ContactAppender::store_waiting_one_by_one() {
    const std::size_t n = waiting_rows_;
    waiting_rows_ = 0;
    std::array<std::string_view, kColumnCount> row;
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = 0; c < kColumnCount; ++c) row[c] = group_texts_.text(r * kColumnCount + c);
        if (!batch_) batch_.emplace(db_, sqlite::Transaction::Kind::Write);
        store_one(row);
        after_stored(1);
    }
}

// Counts rows just stored, and commits once a batch is full.
void ContactAppender::after_stored(std::uint64_t rows) {
    rows_ += rows;
    rows_in_batch_ += rows;
    if (rows_in_batch_ >= kRowsPerCommit) commit();
}

void ContactAppender::commit() {
    if (!batch_) return;
    std::exception_ptr failure;
    try {
        store_waiting_one_by_one();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !db_.in_transaction()) {
        batch_.reset();
        std::rethrow_exception(failure);
    }
    if (!batch_) {  // a full batch was committed while the rows were stored
        if (failure) std::rethrow_exception(failure);
        return;
    }
    batch_->commit();
    batch_.reset();
    rows_committed_ = rows_;
    rows_in_batch_ = 0;
    if (failure) std::rethrow_exception(failure);
}

}  // namespace qso
