/*
 * Opens the log for one import inside a single transaction: a read transaction for a dry run, a
 * write transaction otherwise. holds() looks up duplicates among the rows already there, and add()
 * queues new rows into INSERTs of kRowsPerGroup rows. Rows are bound as views; keep_waiting_rows()
 * copies those still waiting into owned strings, and commit() inserts the remainder one row per
 * statement before committing. refuse_unfit_log checks the file before it is opened.
 */
#include "qsoimport/import_log.h"
#include "adif/field_table.h"

#include <vector>

#include "common/errors.h"
#include "common/text.h"
#include "log/contact_appender.h"
#include "log/store_settings.h"
#include "log/contacts_insert.h"
#include "log/table_format.h"
#include "platform/file_status.h"

namespace qso::importer {

namespace {

// Every row of one day within a span of times: a range of the
// (Date, Time, Callsign) index.
constexpr std::string_view kLookupSql =
    "SELECT \"Callsign\", \"Band\", \"Mode\" FROM \"Contacts\" "
    "WHERE \"Date\" = ?1 AND \"Time\" >= ?2 AND \"Time\" <= ?3";

void check_columns(const sqlite::Connection& db) {
    if (const std::optional<std::string_view> missing = missing_contacts_column(db)) {
        throw EDatabaseError("Field '" + std::string(*missing) + "' not found");
    }
}

// The statement is always reset, after a failure through reset_after_failure, so it can be bound
// and stepped again.
void step_once(sqlite::Statement& statement) {
    try {
        statement.step();
    } catch (...) {
        statement.reset_after_failure();
        throw;
    }
    statement.reset();
}

}  // namespace

// The checks run in order: a non-regular file first, since the engine would block on a pipe, then
// the Paradox check, existence, write access and a whole-file soundness check.
void refuse_unfit_log(const std::string& path) {
    // The engine would block reading a named pipe.
    if (platform::exists_but_not_regular(path)) throw EInOutError(path + ": not a regular file");
    refuse_paradox_log_for_writing(path);
    if (!platform::file_exists(path)) throw EInOutError("No contact log at " + path);
    if (platform::is_read_only(path) || !platform::may_write(path)) {
        throw EDBEngineError(path + ": attempt to write a readonly database");
    }
    // Rows added to a damaged file could make the damage worse or be lost
    // with it: the restore's check of the whole file.
    ContactAppender(path).check_sound();
}

ImportLog::ImportLog(const std::string& table_path, bool dry_run)
    : db_(open_log(table_path, sqlite::OpenMode::ReadWrite)) {
    // The transaction opens before the column check and the date queries, so all of them read
    // inside it.
    transaction_.emplace(db_, dry_run ? sqlite::Transaction::Kind::Read : sqlite::Transaction::Kind::Write);
    check_columns(db_);
    sqlite::Statement any(db_, "SELECT 1 FROM \"Contacts\" LIMIT 1");
    // For an empty log, dates_ and lookup_ stay unset and holds() returns false without touching
    // lookup_.
    if (any.step()) {
        std::pair<std::string, std::string> dates;
        sqlite::Statement first(db_, "SELECT \"Date\" FROM \"Contacts\" ORDER BY \"Date\" LIMIT 1");
        if (first.step()) dates.first = first.column_text(0);
        sqlite::Statement last(db_, "SELECT \"Date\" FROM \"Contacts\" ORDER BY \"Date\" DESC LIMIT 1");
        if (last.step()) dates.second = last.column_text(0);
        dates_ = std::move(dates);
        lookup_.emplace(db_, kLookupSql);
    }
    // A dry run prepares no insert statements and sizes no group buffers.
    if (!dry_run) {
        insert_.emplace(db_, contacts_insert_sql(1));
        group_insert_.emplace(db_, contacts_insert_sql(kRowsPerGroup));
        group_texts_.resize(kRowsPerGroup * kColumnCount);
        group_views_.resize(kRowsPerGroup * kColumnCount);
        group_bound_.assign(kRowsPerGroup * kColumnCount, 0);
    }
}

bool ImportLog::holds(std::string_view date, std::string_view time, std::string_view callsign, std::string_view band,
                      std::string_view family, int window_seconds) {
    // A NULL date sorts first and reads as empty: the span is a pre-filter only.
    if (!dates_ || date > dates_->second || (!dates_->first.empty() && date < dates_->first)) return false;
    if (const std::optional<int> s = seconds_of_day(time)) {
        // The span is clamped to the day. For "00:03:00" with a 300-second window, the lower bound
        // becomes "00:00:00" and the upper "00:08:00".
        low_ = time_of_day(*s >= window_seconds ? *s - window_seconds : 0);
        high_ = time_of_day(*s + window_seconds <= 86399 ? *s + window_seconds : 86399);
    } else {
        // An unreadable time matches only rows holding that exact text.
        low_.assign(time);
        high_.assign(time);
    }
    lookup_->bind_text_in_place(1, date);
    lookup_->bind_text_in_place(2, low_);
    lookup_->bind_text_in_place(3, high_);
    bool found = false;
    try {
        // Callsign and band are compared in any ASCII case, modes by family, stopping at the first
        // match.
        while (!found && lookup_->step()) {
            found = equals_ignore_ascii_case(lookup_->column_text(0), callsign) &&
                    equals_ignore_ascii_case(lookup_->column_text(1), band) &&
                    families_.of(lookup_->column_text(2)) == family;
        }
    } catch (...) {
        // Reset on failure too, so the next call can bind again.
        lookup_->reset();
        throw;
    }
    lookup_->reset();
    return found;
}

void ImportLog::add(const std::array<std::string_view, kColumnCount>& row) {
    // Row r's column c uses slot r*kColumnCount + c and SQL parameter slot + 1, since parameters
    // count from 1.
    const std::size_t first = waiting_ * kColumnCount;
    for (std::size_t c = 0; c < row.size(); ++c) {
        const std::size_t i = first + c;
        const std::string_view value = row[c];
        // An empty column bound already (most empty columns stay empty)
        // is not bound again.
        if (value.empty() && group_bound_[i] && group_views_[i].empty()) continue;
        group_bound_[i] = 0;
        group_insert_->bind_text_in_place(static_cast<int>(i + 1), value);
        group_views_[i] = value;
        group_bound_[i] = 1;
    }
    if (++waiting_ < kRowsPerGroup) return;
    waiting_ = 0;
    // Once the group has been stepped, no waiting row needs owned copies any more.
    owned_rows_ = 0;
    step_once(*group_insert_);
}

void ImportLog::keep_waiting_rows() {
    // Only rows added since the last call are copied; empty values point to nothing and are
    // skipped. Afterwards both the bound parameter and group_views_ point into group_texts_.
    for (std::size_t i = owned_rows_ * kColumnCount; i < waiting_ * kColumnCount; ++i) {
        if (group_views_[i].empty()) continue;
        std::string& text = group_texts_[i];
        group_bound_[i] = 0;
        text.assign(group_views_[i]);
        group_insert_->bind_text_in_place(static_cast<int>(i + 1), text);
        group_views_[i] = text;
        group_bound_[i] = 1;
    }
    owned_rows_ = waiting_;
}

void ImportLog::commit() {
    // transaction_ is reset after committing, so a second call does nothing.
    if (!transaction_) return;
    // The rows short of a group, one statement each.
    for (std::size_t r = 0; r < waiting_; ++r) {
        for (std::size_t c = 0; c < kColumnCount; ++c) {
            // These views must still be valid: either owned through keep_waiting_rows() or still
            // backed by their source.
            insert_->bind_text_in_place(static_cast<int>(c + 1), group_views_[r * kColumnCount + c]);
        }
        step_once(*insert_);
    }
    waiting_ = 0;
    transaction_->commit();
    transaction_.reset();
}

}  // namespace qso::importer
