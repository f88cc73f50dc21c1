// The rows of the Contacts table in Date, Time, Callsign order (ties in
// rowid order), for a log stored in another order: rows entered out of time
// order, or an older log imported into a newer one. One select in that order
// would look every row up at another place of the file. Here the order is
// read first (rowids only, from the index), then the rows are taken a window
// of that order at a time by one scan of the table in rowid order, which
// decodes only the rows of the window, and shown from memory in the order.
// A thread of its own fills the next window while the rows of the one
// before are shown, so the scans run beside whatever the caller does with
// the rows; two windows at most are held.
//
// Rows and failures come out as the one select gives them: a row the scan
// could not give (a damaged page, a row in the index but not in the table)
// is fetched alone, in the order, and the first that fails ends the rows
// with its failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/bounded_channel.h"
#include "sqlite/sqlite_connection.h"
#include "sqlite/sqlite_predicate.h"
#include "sqlite/sqlite_statement.h"

namespace qso {

// The backup's order; ties of all three in rowid order, the order of entry.
inline constexpr const char* kContactsOrder = " ORDER BY \"Date\", \"Time\", \"Callsign\", rowid";

class WindowedRows {
public:
    // Prepares the selects on `db`, which must outlive this object and stay
    // in one read transaction while it is used; once next() has been
    // called, only this object's thread uses `db` until it is destroyed.
    // Throws EDBEngineError when the table cannot be read by rowid (a table
    // without rowids, a view). A window holds at most `window_rows` rows;
    // the two windows together about `window_bytes` of their text and
    // bookkeeping (fewer rows when theirs is larger, down to one row);
    // `file_bytes`, the size of the database file, sizes the first window.
    WindowedRows(const sqlite::Connection& db, std::size_t window_rows, std::size_t window_bytes, long long file_bytes);
    // Stops the filling thread; never throws.
    ~WindowedRows();
    WindowedRows(const WindowedRows&) = delete;
    WindowedRows& operator=(const WindowedRows&) = delete;

    // Whether more than one in four of the first `rows` rows of the order
    // stand far from the row before them in the file: reading those in
    // order would look each up elsewhere. Only before next().
    bool stored_out_of_order(std::size_t rows);

    // Moves to the next row in order; false when there is none.
    bool next();
    int column_count() const { return columns_; }
    // The current row's value of the select's `column` (below
    // column_count()).
    std::string_view value(int column) const;

    // Bytes a window keeps per row besides its values' text.
    static std::size_t bookkeeping_per_row(int columns);

private:
    struct Window {
        std::size_t rows = 0;   // of the order, taken into the window
        std::size_t shown = 0;  // of those, shown: fewer when one could not be read
        std::exception_ptr failure;
        std::vector<std::pair<std::int64_t, std::uint32_t>> by_rowid;  // rowid, place in the window
        static constexpr std::size_t kNotRead = static_cast<std::size_t>(-1);
        std::vector<std::size_t> starts;  // per place: where its row starts in text, kNotRead
        // The rows' values end to end, each after its length (7 bits a
        // byte, low bits first: one byte for most values), which keeps the
        // bookkeeping small. Grown by hand: a row is written with one
        // check of the room left, not one per value.
        std::unique_ptr<char[]> text;
        std::size_t size = 0;
        std::size_t capacity = 0;
        std::string_view view() const { return {text.get(), size}; }
        // Room for `bytes` more.
        void reserve_more(std::size_t bytes);
    };

    // The filling thread's side.
    void fill_windows(BoundedChannel<Window>& channel);
    // Reads the order on until it holds `rows` rowids from order_at_ on, or
    // ends; a failure is kept for when the rows before it have been shown.
    void read_order(std::size_t rows);
    // Rows a window of `bytes_per_row` should take.
    std::size_t rows_for(std::size_t bytes_per_row) const;
    // Takes the rows of the next `rows` rowids of the order into `window`;
    // false when their text grew far past a window's bytes first.
    bool fill_window(Window& window, std::size_t rows);
    bool scan_window(Window& window, std::size_t rows);
    void fetch_one(Window& window, std::uint32_t place, std::int64_t rowid);
    void store(Window& window, const sqlite::Statement& row, std::uint32_t place);
    std::size_t bytes_used(const Window& window, std::size_t rows) const;
    // The scan's test: whether `rowid` is one of the filling window's.
    static bool in_window(void* self, std::int64_t rowid);

    // The caller's side.
    void prefetch(std::size_t place) const;
    static constexpr std::size_t kPrefetchRows = 8;
    static constexpr std::size_t kPrefetchBytes = 192;

    const sqlite::Connection& db_;
    std::size_t max_rows_;
    std::size_t window_bytes_;  // each of the two windows
    long long file_bytes_;
    sqlite::IntegerPredicate in_window_;  // before the statements that call it
    sqlite::Statement order_select_;
    sqlite::Statement scan_;
    sqlite::Statement fetch_;
    int columns_ = 0;

    // Filling thread (and the probe before it starts).
    std::vector<std::int64_t> order_;
    std::size_t order_at_ = 0;  // the first rowid of order_ not yet in a window
    bool order_done_ = false;
    std::exception_ptr order_failure_;
    std::size_t next_rows_ = 0;  // the size the next window tries
    const std::vector<std::pair<std::int64_t, std::uint32_t>>* testing_ = nullptr;  // for in_window()
    std::vector<std::string_view> values_;  // store()'s row, reused
    std::size_t test_at_ = 0;

    // Caller.
    Window* window_ = nullptr;  // the window shown, received from the channel
    std::size_t current_ = 0;
    // Where value() last stood: values are mostly asked for in turn.
    mutable std::size_t seek_row_ = Window::kNotRead;
    mutable int seek_column_ = 0;
    mutable std::size_t seek_at_ = 0;  // the length of value seek_column_ in the text

    BoundedChannel<Window> channel_{2};
    std::jthread filler_;  // last: joined before the rest goes
};

}  // namespace qso
