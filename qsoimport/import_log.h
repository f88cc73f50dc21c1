// The log an import adds to: opened for writing after the refusals a restore
// makes, held in one transaction for the whole run, asked for the contacts it
// already holds through its (Date, Time, Callsign) index.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/contact_fields.h"
#include "qsoimport/duplicate_rule.h"
#include "sqlite/sqlite_connection.h"
#include "sqlite/sqlite_statement.h"
#include "sqlite/sqlite_transaction.h"

namespace qso::importer {

// Throws when the log at `table_path` must not be written: no regular file,
// a Paradox table, missing, read-only, or damaged (SQLite's quick check).
// The message names the file.
void refuse_unfit_log(const std::string& table_path);

class ImportLog {
public:
    // Opens the log, waiting for another program's lock as the other tools
    // do, and starts the run's transaction: a write transaction, or a read
    // one for a dry run. Throws EDatabaseError "Field 'NAME' not found" when
    // the table lacks a column.
    ImportLog(const std::string& table_path, bool dry_run);

    // Whether the log held, when the run started, a contact with this date,
    // callsign (letter case ignored), band (letter case ignored) and mode
    // family whose time is at most `window_seconds` from `time` (exactly
    // `time`, when that is not of the form HH:MM:SS).
    bool holds(std::string_view date, std::string_view time, std::string_view callsign, std::string_view band,
               std::string_view family, int window_seconds);

    // Rows stored by one statement: a third less work for SQLite than one
    // statement a row. A failure fails the whole run, so a group that fails
    // needs no second try row by row.
    static constexpr std::size_t kRowsPerGroup = 32;

    // Adds a row, values in column order. The texts are bound where they
    // lie, not copied: they must stay as they are until the row's group is
    // stored or keep_waiting_rows() is called.
    void add(const std::array<std::string_view, kColumnCount>& row);

    // Copies the texts of the rows still waiting for their group, so that
    // the texts given to add() may change.
    void keep_waiting_rows();

    // Stores the rows still waiting for their group and makes the run's rows
    // permanent (a dry run only ends its reading).
    void commit();

private:
    sqlite::Connection db_;
    std::optional<sqlite::Transaction> transaction_;
    std::optional<sqlite::Statement> insert_;
    std::optional<sqlite::Statement> group_insert_;
    // What each parameter of the group is bound to: the caller's text, or
    // its copy in group_texts_ once kept; bound_[i] is 1 while views_[i] is
    // what parameter i holds.
    std::vector<std::string_view> group_views_;
    std::vector<std::string> group_texts_;
    std::vector<unsigned char> group_bound_;
    std::size_t waiting_ = 0;
    std::size_t owned_rows_ = 0;  // the first waiting rows whose texts are copies
    std::optional<sqlite::Statement> lookup_;
    // The dates the log held when the run began; nothing when it was empty.
    std::optional<std::pair<std::string, std::string>> dates_;
    ModeFamilies families_;
    std::string low_, high_;
};

}  // namespace qso::importer
