// Appends rows to the Contacts table, committing them in batches.
//
// Where the table can refuse no row (its INSERT holds no constraint check, no
// unique index, no trigger: see insert_is_plain), rows are stored a group at
// a time through one INSERT of kRowsPerGroup rows, which costs SQLite about a
// third less than one statement per row. A group that fails is stored again
// one row at a time, so the rows before the failing one are kept and the
// failure is the one that row gives on its own. A table that can refuse a row
// has each row stored (or refused) when it is appended.
//
// The rows of the open batch are also kept aside (UncommittedRows). When the
// engine itself fails (a full disk, a file-size limit, an I/O error), whether
// storing a row or committing, the batch is rolled back and its rows stored
// again in commits of half the size, and half again on each failure down to
// a single row: every row that fits is kept, in order, and the failure
// thrown is the one the first row that does not fit gives on its own.
//
// The group INSERT's parameters are bound to the kept copy of the open
// batch's rows itself (UncommittedRows never moves a kept value), so a row
// stored in a group is copied once on this side. The one-row INSERT, used
// for the rows stored again one by one and by a table that can refuse a row,
// keeps its own copy of the text bound to each parameter. Either way a value
// equal to what its parameter holds (an empty column, the same mode or report
// as the row before) is not bound again, since a binding outlives the step.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/contact_fields.h"
#include "log/uncommitted_rows.h"
#include "sqlite/sqlite_connection.h"
#include "sqlite/sqlite_statement.h"
#include "sqlite/sqlite_transaction.h"

namespace qso {

class ContactAppender {
public:
    // Rows per write transaction: a commit per row would cost a sync each.
    static constexpr std::uint64_t kRowsPerCommit = 200000;
    // Rows stored by one statement where the table refuses none.
    static constexpr std::size_t kRowsPerGroup = 32;
    // The most text the rows of a batch may hold kept aside: a batch that
    // would pass it is committed first, and a row that passes it alone is
    // committed by itself (should that fail, it is the row that does not
    // fit, with nothing to store again), so no copy of it is kept.
    static constexpr std::size_t kUncommittedBytes = 32u << 20;

    // Opens the existing table file for writing (never creating it) and looks
    // its columns up by name. Throws EDBEngineError naming the file when it is
    // not a database, has no Contacts table, or stays locked.
    explicit ContactAppender(const std::string& table_path);

    // Runs SQLite's quick check over the whole file. Throws EDBEngineError
    // "PATH: database disk image is malformed" when it finds damage: rows
    // added to a damaged file could make it worse, or be lost with it.
    void check_sound();

    // Stores one row, values indexed by column position (they are copied
    // where the row waits for its group). Throws EDatabaseError "Field 'NAME'
    // not found" when the table lacks a column, EDBEngineError when the
    // table refuses the row; nothing of that row is stored then, every row
    // before it stays stored. A failure of the engine itself (a full disk)
    // commits the rows before the first one that cannot be stored and throws
    // that row's failure; it may show only at a later append or at commit
    // (where rows wait for their group or for the batch to be written).
    void append(const std::array<std::string_view, kColumnCount>& values);
    // The same for a row packed by UncommittedRows::pack() (maybe on another
    // thread), whose bytes are kept as they are.
    void append_packed(std::string_view packed);

    // Stores the rows still waiting for their group and makes every row
    // stored so far permanent, also when storing a waiting row failed (that
    // failure is then thrown once the rows before it are committed). When
    // the engine cannot complete the commit, the rows that fit are committed
    // as above and the failure of the first that does not is thrown.
    void commit();

    // Whether rows are stored in groups (the table can refuse no row).
    bool stores_in_groups() const { return group_insert_.has_value(); }

    // Rows made permanent by the commits so far.
    std::uint64_t rows_committed() const { return rows_committed_; }

private:
    // The texts bound to a statement's parameters, each kept in a string of
    // its own for as long as it is bound.
    class BoundTexts {
    public:
        explicit BoundTexts(std::size_t parameters) : texts_(parameters), bound_(parameters, 0) {}
        // Binds `value` to parameter `i` (from 0) of `statement`, unless it
        // is bound there already.
        void bind(sqlite::Statement& statement, std::size_t i, std::string_view value);
        void forget(std::size_t i) { bound_[i] = 0; }

    private:
        std::vector<std::string> texts_;
        std::vector<unsigned char> bound_;  // 1: texts_[i] is what parameter i holds
    };

    // Views of kept values bound to a statement's parameters, without a
    // copy: each must stay unchanged where it lies for as long as it is
    // bound, so every one is forgotten when the kept rows are dropped.
    class BoundViews {
    public:
        explicit BoundViews(std::size_t parameters) : views_(parameters) {}
        // Binds `value` to parameter `i` (from 0) of `statement`, unless a
        // view of the same text is bound there already.
        void bind(sqlite::Statement& statement, std::size_t i, std::string_view value);
        void forget(std::size_t i) { views_[i] = {}; }
        void forget_all() { std::fill(views_.begin(), views_.end(), std::string_view()); }

    private:
        // What each parameter holds; a view without data (a kept value
        // always has some, if only its place) when it holds nothing known.
        std::vector<std::string_view> views_;
    };

    // `packed`: the row as UncommittedRows::pack() made it, or empty.
    void append_row(const std::array<std::string_view, kColumnCount>& values, std::string_view packed);
    void store_appended(const std::array<std::string_view, kColumnCount>& values);
    void store_alone(const std::array<std::string_view, kColumnCount>& values);
    void store_one(const std::array<std::string_view, kColumnCount>& values);
    void store_waiting_one_by_one();
    void after_stored(std::uint64_t rows);
    bool is_refusal(const std::exception_ptr& failure) const;
    void forget_rows_not_stored();
    void drop_uncommitted(std::size_t keep);
    std::exception_ptr store_again_in_smaller_commits();

    sqlite::Connection db_;
    std::optional<std::string> missing_column_;
    // Every row appended since the last commit, stored or waiting; the group
    // INSERT's parameters point into it.
    UncommittedRows uncommitted_;
    std::optional<sqlite::Statement> insert_;
    BoundTexts insert_texts_{kColumnCount};
    std::optional<sqlite::Statement> group_insert_;
    // The rows waiting for their group are bound to it as they come: their
    // kept values, seen through these views.
    BoundViews group_views_{kRowsPerGroup * kColumnCount};
    std::array<UncommittedRows::Row, kRowsPerGroup> waiting_{};
    std::size_t waiting_rows_ = 0;
    std::optional<sqlite::Transaction> batch_;
    std::uint64_t rows_ = 0;
    std::uint64_t rows_in_batch_ = 0;
    std::uint64_t rows_committed_ = 0;
};

}  // namespace qso
