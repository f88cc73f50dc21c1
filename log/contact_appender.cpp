#include "log/contact_appender.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "common/errors.h"
#include "log/contacts_insert.h"
#include "log/store_settings.h"
#include "sqlite/sqlite_error.h"

namespace qso {

namespace {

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
    if (const std::optional<std::string_view> missing = missing_contacts_column(db_)) {
        missing_column_ = std::string(*missing);
        return;
    }
    insert_.emplace(db_, contacts_insert_sql(1));
    if (insert_is_plain(db_, contacts_insert_sql(1))) group_insert_.emplace(db_, contacts_insert_sql(kRowsPerGroup));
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

void ContactAppender::BoundViews::bind(sqlite::Statement& statement, std::size_t i, std::string_view value) {
    std::string_view& bound = views_[i];
    // Texts of the same length that differ mostly differ in their last byte
    // (a time, a date, a frequency): that is looked at before the rest.
    const std::size_t n = value.size();
    if (bound.data() != nullptr && bound.size() == n &&
        (n == 0 || (bound[n - 1] == value[n - 1] && std::memcmp(bound.data(), value.data(), n - 1) == 0))) {
        return;
    }
    bound = {};
    statement.bind_text_in_place(static_cast<int>(i + 1), value);
    bound = value;
}

void ContactAppender::append(const std::array<std::string_view, kColumnCount>& values) { append_row(values, {}); }

void ContactAppender::append_packed(std::string_view packed) {
    append_row(UncommittedRows::unpack(packed), packed);
}

void ContactAppender::append_row(const std::array<std::string_view, kColumnCount>& values, std::string_view packed) {
    if (missing_column_) throw EDatabaseError("Field '" + *missing_column_ + "' not found");
    std::size_t bytes = 0;
    for (std::string_view v : values) bytes += v.size();
    const bool too_large = bytes > kUncommittedBytes;
    if (batch_ && (too_large || uncommitted_.bytes() + bytes > kUncommittedBytes)) commit();
    if (too_large) {
        store_alone(values);
        return;
    }
    // From here on the row is its kept copy, which stays where it is until
    // the batch is committed or rolled back.
    const UncommittedRows::Row& kept = packed.empty() ? uncommitted_.add(values) : uncommitted_.add_packed(packed, values);
    try {
        store_appended(kept);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (is_refusal(failure)) {
            forget_rows_not_stored();
            throw;
        }
        if (const std::exception_ptr first_not_stored = store_again_in_smaller_commits()) {
            std::rethrow_exception(first_not_stored);
        }
        return;  // every row fitted in the smaller commits
    }
    if (rows_in_batch_ >= kRowsPerCommit) commit();
}

// One row in a transaction of its own, committed at once.
void ContactAppender::store_alone(const std::array<std::string_view, kColumnCount>& values) {
    sqlite::Transaction alone(db_, sqlite::Transaction::Kind::Write);
    store_one(values);
    alone.commit();
    rows_committed_ = ++rows_;
}

void ContactAppender::store_appended(const std::array<std::string_view, kColumnCount>& values) {
    if (!batch_) batch_.emplace(db_, sqlite::Transaction::Kind::Write);
    if (!group_insert_) {
        store_one(values);
        after_stored(1);
        return;
    }
    const std::size_t first = waiting_rows_ * kColumnCount;
    try {
        for (std::size_t c = 0; c < kColumnCount; ++c) group_views_.bind(*group_insert_, first + c, values[c]);
    } catch (...) {
        // The rows before this one are stored; this one then fails on its own.
        for (std::size_t c = 0; c < kColumnCount; ++c) group_views_.forget(first + c);
        store_waiting_one_by_one();
        store_one(values);
        after_stored(1);
        return;
    }
    waiting_[waiting_rows_] = values;
    if (++waiting_rows_ < kRowsPerGroup) return;
    try {
        group_insert_->step();
    } catch (...) {
        // The failed statement stored nothing of the group. When the engine
        // gave up the whole transaction, nothing more can be stored in it.
        group_insert_->reset_after_failure();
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
        insert_->reset_after_failure();
        throw;
    }
    insert_->reset();
}

// The rows waiting for their group (a partial group at a commit, or a group
// whose statement failed), one statement each; the first that fails ends it.
void ContactAppender::store_waiting_one_by_one() {
    const std::size_t n = waiting_rows_;
    waiting_rows_ = 0;
    for (std::size_t r = 0; r < n; ++r) {
        store_one(waiting_[r]);
        after_stored(1);
    }
}

// Counts rows just stored in the open batch.
void ContactAppender::after_stored(std::uint64_t rows) {
    rows_ += rows;
    rows_in_batch_ += rows;
}

// A row the table refused (a constraint, a value it cannot take) leaves the
// transaction and the rows stored before it as they were. Anything else, or
// a transaction the engine gave up, is a failure of the engine itself.
bool ContactAppender::is_refusal(const std::exception_ptr& failure) const {
    if (!db_.in_transaction()) return false;
    try {
        std::rethrow_exception(failure);
    } catch (const sqlite::EngineError& e) {
        using sqlite::ResultCode;
        return e.is(ResultCode::constraint) || e.is(ResultCode::mismatch) || e.is(ResultCode::too_big) ||
               e.is(ResultCode::range);
    } catch (...) {
        return true;  // not the engine's: a value that could not be handed over
    }
}

// After a refusal: the rows appended but not stored (the refused one, and
// those of its group after it) are no longer offered again.
void ContactAppender::forget_rows_not_stored() {
    drop_uncommitted(static_cast<std::size_t>(rows_ - rows_committed_));
}

// Keeps the first `keep` uncommitted rows only. What the group INSERT holds
// may lie where the next rows will be kept, so none of it counts as bound.
void ContactAppender::drop_uncommitted(std::size_t keep) {
    uncommitted_.keep_first(keep);
    group_views_.forget_all();
}

// Rolls the open batch back and stores its rows again, each commit half the
// size of the last that failed, down to one row. Returns the failure of the
// first row that cannot be stored on its own (the rows before it are
// committed), or nothing when every row was stored.
std::exception_ptr ContactAppender::store_again_in_smaller_commits() {
    batch_.reset();
    waiting_rows_ = 0;
    rows_in_batch_ = 0;
    const std::size_t total = uncommitted_.size();
    UncommittedRows::Reader reader(uncommitted_);
    std::size_t done = 0;
    std::size_t size = (total + 1) / 2;
    std::exception_ptr failure;
    while (done < total) {
        size = std::min(size, total - done);
        const std::size_t start = reader.offset();
        try {
            sqlite::Transaction part(db_, sqlite::Transaction::Kind::Write);
            for (std::size_t r = 0; r < size; ++r) store_one(reader.next());
            part.commit();
        } catch (...) {
            if (size == 1) {
                failure = std::current_exception();
                break;
            }
            reader.rewind_to(start);
            size /= 2;
            continue;
        }
        done += size;
        rows_committed_ += size;
    }
    rows_ = rows_committed_;
    drop_uncommitted(0);
    return failure;
}

void ContactAppender::commit() {
    if (!batch_) return;
    std::exception_ptr refused;
    try {
        store_waiting_one_by_one();
    } catch (...) {
        refused = std::current_exception();
        if (!is_refusal(refused)) {
            if (const std::exception_ptr first_not_stored = store_again_in_smaller_commits()) {
                std::rethrow_exception(first_not_stored);
            }
            return;
        }
        forget_rows_not_stored();
    }
    try {
        batch_->commit();
    } catch (...) {
        // The engine could not write the batch: as many of its rows as fit.
        const std::exception_ptr first_not_stored = store_again_in_smaller_commits();
        if (refused) std::rethrow_exception(refused);
        if (first_not_stored) std::rethrow_exception(first_not_stored);
        return;
    }
    batch_.reset();
    rows_committed_ = rows_;
    rows_in_batch_ = 0;
    drop_uncommitted(0);
    if (refused) std::rethrow_exception(refused);
}

}  // namespace qso
