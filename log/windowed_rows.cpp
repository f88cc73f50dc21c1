#include "log/windowed_rows.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "common/errors.h"

namespace qso {

namespace {

const std::string kOrderSelect = std::string("SELECT rowid FROM \"Contacts\"") + kContactsOrder;
// The window's rows in rowid order; rows outside the window are passed over
// before their values are decoded.
constexpr const char* kScan =
    "SELECT *, rowid FROM \"Contacts\" WHERE rowid BETWEEN ?1 AND ?2 AND qso_window_row(rowid) ORDER BY rowid";
constexpr const char* kFetch = "SELECT * FROM \"Contacts\" WHERE rowid = ?1";

// A row of the order counts as far from the one before it when it is not
// within this many rowids after it.
constexpr std::uint64_t kNearRows = 64;

// Writes `length` 7 bits a byte, low bits first, at `out`; returns the end.
char* put_length(char* out, std::size_t length) {
    while (length >= 0x80) {
        *out++ = static_cast<char>((length & 0x7F) | 0x80);
        length >>= 7;
    }
    *out++ = static_cast<char>(length);
    return out;
}

// The most bytes put_length() writes.
constexpr std::size_t kLengthBytes = (sizeof(std::size_t) * 8 + 6) / 7;

// The length that starts at `at`; moves `at` past it.
std::size_t read_length(std::string_view text, std::size_t& at) {
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(text[at++]);
        length |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return length;
    }
}

}  // namespace

WindowedRows::WindowedRows(const sqlite::Connection& db, std::size_t window_rows, std::size_t window_bytes,
                           long long file_bytes)
    : db_(db),
      max_rows_(std::max<std::size_t>(1, window_rows)),
      window_bytes_(window_bytes / 2),
      file_bytes_(file_bytes),
      in_window_(db, "qso_window_row", &WindowedRows::in_window, this),
      order_select_(db, kOrderSelect),
      scan_(db, kScan),
      fetch_(db, kFetch),
      columns_(scan_.column_count() - 1) {}

WindowedRows::~WindowedRows() {
    channel_.close();  // wakes the filler if it waits for a window
    // The jthread joins here.
}

bool WindowedRows::in_window(void* self, std::int64_t rowid) {
    auto& rows = *static_cast<WindowedRows*>(self)->testing_;
    std::size_t& at = static_cast<WindowedRows*>(self)->test_at_;
    const auto before = [](const std::pair<std::int64_t, std::uint32_t>& row, std::int64_t id) { return row.first < id; };
    // The scan asks in rising rowid order, so the test walks the window's
    // rowids once; a rowid below the last one asked is looked up.
    if (at > 0 && at <= rows.size() && rowid <= rows[at - 1].first) {
        at = static_cast<std::size_t>(
            std::lower_bound(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(at), rowid, before) - rows.begin());
    }
    while (at < rows.size() && rows[at].first < rowid) ++at;
    return at < rows.size() && rows[at].first == rowid;
}

bool WindowedRows::stored_out_of_order(std::size_t rows) {
    read_order(rows);
    // A failure in the order is shown where the select would show it.
    if (order_failure_) return true;
    std::size_t far = 0;
    for (std::size_t i = 1; i < order_.size(); ++i) {
        const std::int64_t before = order_[i - 1];
        const std::int64_t rowid = order_[i];
        if (rowid < before || static_cast<std::uint64_t>(rowid) - static_cast<std::uint64_t>(before) > kNearRows) ++far;
    }
    return far * 4 > order_.size();
}

void WindowedRows::read_order(std::size_t rows) {
    try {
        while (!order_done_ && order_.size() - order_at_ < rows) {
            if (order_select_.step()) {
                order_.push_back(order_select_.column_int64(0));
            } else {
                order_done_ = true;
                order_select_.reset();
            }
        }
    } catch (const EDBEngineError&) {
        // The rows read before the failure are shown first.
        order_failure_ = std::current_exception();
        order_done_ = true;
        order_select_.reset_after_failure();
    }
}

// A length byte per value (most values are shorter than 128 bytes), where
// the row starts, its rowid and place.
std::size_t WindowedRows::bookkeeping_per_row(int columns) {
    return static_cast<std::size_t>(columns) + sizeof(std::size_t) + sizeof(std::pair<std::int64_t, std::uint32_t>);
}

std::size_t WindowedRows::rows_for(std::size_t bytes_per_row) const {
    return std::clamp<std::size_t>(window_bytes_ / std::max<std::size_t>(1, bytes_per_row), 1, max_rows_);
}

std::size_t WindowedRows::bytes_used(const Window& window, std::size_t rows) const {
    return window.size + rows * bookkeeping_per_row(columns_);
}

void WindowedRows::fill_windows(BoundedChannel<Window>& channel) {
    // The whole order first (8 bytes a row), and the first window sized by
    // the file's bytes per row, an estimate from above.
    read_order(std::numeric_limits<std::size_t>::max());
    const auto bytes_per_row = std::clamp<long long>(
        file_bytes_ / static_cast<long long>(std::max<std::size_t>(1, order_.size())), 1, 1LL << 30);
    next_rows_ = rows_for(static_cast<std::size_t>(bytes_per_row));
    for (;;) {
        const std::size_t remaining = order_.size() - order_at_;
        if (remaining == 0) break;
        Window* window = channel.acquire();
        // Windows of even size: no small last one that costs a scan of its own.
        const std::size_t windows = (remaining + next_rows_ - 1) / next_rows_;
        std::size_t rows = (remaining + windows - 1) / windows;
        while (!fill_window(*window, rows)) rows = std::max<std::size_t>(1, rows / 2);
        // The next window sized by what this one's rows took.
        next_rows_ = rows_for((bytes_used(*window, rows) + rows - 1) / rows);
        order_at_ += rows;
        const bool failed = window->failure != nullptr;
        channel.send(window);
        // The failure ends the rows once those before it are shown.
        if (failed) return;
    }
    std::vector<std::int64_t>().swap(order_);
    if (order_failure_) std::rethrow_exception(order_failure_);
}

bool WindowedRows::fill_window(Window& window, std::size_t rows) {
    window.by_rowid.clear();
    for (std::size_t i = 0; i < rows; ++i) window.by_rowid.emplace_back(order_[order_at_ + i], static_cast<std::uint32_t>(i));
    std::sort(window.by_rowid.begin(), window.by_rowid.end());
    window.starts.assign(rows, Window::kNotRead);
    window.size = 0;
    window.reserve_more(window_bytes_);
    if (!scan_window(window, rows)) return false;
    // Rows the scan did not give, one at a time in the order: the first
    // that fails ends the rows shown, as it would end the select.
    window.rows = window.shown = rows;
    window.failure = nullptr;
    for (std::size_t place = 0; place < rows; ++place) {
        if (window.starts[place] != Window::kNotRead) continue;
        try {
            fetch_one(window, static_cast<std::uint32_t>(place), order_[order_at_ + place]);
        } catch (const EDBEngineError&) {
            window.shown = place;
            window.failure = std::current_exception();
            break;
        }
    }
    return true;
}

bool WindowedRows::scan_window(Window& window, std::size_t rows) {
    testing_ = &window.by_rowid;
    test_at_ = 0;
    try {
        scan_.bind_int64(1, window.by_rowid.front().first);
        scan_.bind_int64(2, window.by_rowid.back().first);
        std::size_t at = 0;
        while (scan_.step()) {
            const std::int64_t rowid = scan_.column_int64(columns_);
            while (at < rows && window.by_rowid[at].first < rowid) ++at;
            if (at == rows || window.by_rowid[at].first != rowid) continue;
            store(window, scan_, window.by_rowid[at].second);
            if (rows > 1 && bytes_used(window, rows) > 2 * window_bytes_) {
                scan_.reset();
                return false;
            }
        }
        scan_.reset();
    } catch (const EDBEngineError&) {
        // The rows it did not reach are fetched one by one.
        scan_.reset_after_failure();
    }
    return true;
}

void WindowedRows::fetch_one(Window& window, std::uint32_t place, std::int64_t rowid) {
    try {
        fetch_.bind_int64(1, rowid);
        if (!fetch_.step()) {
            throw EDBEngineError(db_.path() + ": the row with rowid " + std::to_string(rowid) +
                                 " is in the index but not in the table");
        }
        store(window, fetch_, place);
        fetch_.reset();
    } catch (...) {
        fetch_.reset_after_failure();
        throw;
    }
}

void WindowedRows::Window::reserve_more(std::size_t bytes) {
    if (capacity - size >= bytes) return;
    const std::size_t grown = std::max(size + bytes, capacity + capacity / 2);
    auto larger = std::make_unique_for_overwrite<char[]>(grown);
    if (size > 0) std::memcpy(larger.get(), text.get(), size);
    text = std::move(larger);
    capacity = grown;
}

void WindowedRows::store(Window& window, const sqlite::Statement& row, std::uint32_t place) {
    // Every value first (the engine keeps each until the next step), then
    // the room for all of them, then the row.
    values_.clear();
    std::size_t bytes = 0;
    for (int c = 0; c < columns_; ++c) {
        values_.push_back(row.column_text(c));
        bytes += values_.back().size() + kLengthBytes;
    }
    window.reserve_more(bytes);
    const std::size_t start = window.size;
    char* out = window.text.get() + start;
    for (const std::string_view value : values_) {
        out = put_length(out, value.size());
        if (!value.empty()) std::memcpy(out, value.data(), value.size());
        out += value.size();
    }
    window.size = static_cast<std::size_t>(out - window.text.get());
    window.starts[place] = start;
}

void WindowedRows::prefetch(std::size_t place) const {
    // The rows of a window lie in the file's order, not in the order they
    // are shown: each row's first read would wait on memory. A row of a
    // few cache lines asked for some rows ahead is there when it is read.
    if (place >= window_->shown) return;
    const char* row = window_->text.get() + window_->starts[place];
    for (std::size_t line = 0; line < kPrefetchBytes; line += 64) __builtin_prefetch(row + line);
}

bool WindowedRows::next() {
    if (window_ != nullptr) {
        if (++current_ < window_->shown) {
            prefetch(current_ + kPrefetchRows);
            return true;
        }
        if (window_->failure) std::rethrow_exception(std::exchange(window_->failure, nullptr));
        channel_.release(std::exchange(window_, nullptr));
    } else if (!filler_.joinable()) {
        filler_ = run_producer<Window>(channel_, [this](auto& channel) { fill_windows(channel); });
    }
    window_ = channel_.receive();
    if (window_ == nullptr) return false;
    current_ = 0;
    seek_row_ = Window::kNotRead;
    if (window_->shown == 0) std::rethrow_exception(std::exchange(window_->failure, nullptr));
    for (std::size_t place = 1; place <= kPrefetchRows; ++place) prefetch(place);
    return true;
}

std::string_view WindowedRows::value(int column) const {
    const std::string_view text = window_->view();
    if (seek_row_ != current_ || column < seek_column_) {
        seek_row_ = current_;
        seek_column_ = 0;
        seek_at_ = window_->starts[current_];
    }
    for (; seek_column_ < column; ++seek_column_) {
        const std::size_t length = read_length(text, seek_at_);
        seek_at_ += length;
    }
    std::size_t at = seek_at_;
    const std::size_t length = read_length(text, at);
    return text.substr(at, length);
}

}  // namespace qso
