#include "log/paradox_cursor.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "common/errors.h"
#include "common/text.h"
#include "paradox/code_pages.h"
#include "log/column_layout.h"
#include "platform/file_beside.h"

namespace qso {

namespace {

// The memo file has the table's name with the extension .MB; tables moved
// over from Windows may have it in any letter case.
std::unique_ptr<RandomAccessBytes> open_memo_beside(const std::string& table_path) {
    const std::optional<std::string> memo = platform::find_file_beside(table_path, ".MB");
    if (!memo) return nullptr;
    return std::make_unique<FileBytes>(*memo);
}

// Reserved ahead for the sort keys: rows, and bytes per row (a date, a time
// and a callsign, each with its end byte).
constexpr std::uint64_t kReservedRows = std::uint64_t{1} << 22;
constexpr std::size_t kKeyBytesPerRow = 27;

// Sorts `rows` by moving each one back past those it belongs before, unless
// that takes more than `budget` moves in all: then it stops, the rows still
// all there in another order, and returns false.
template <typename Row, typename Before>
bool insertion_sort(std::vector<Row>& rows, Before before, std::size_t budget) {
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (!before(rows[i], rows[i - 1])) continue;
        const Row row = rows[i];
        std::size_t j = i;
        do {
            if (budget == 0) {
                rows[j] = row;
                return false;
            }
            --budget;
            rows[j] = rows[j - 1];
            --j;
        } while (j > 0 && before(row, rows[j - 1]));
        rows[j] = row;
    }
    return true;
}
constexpr std::size_t kInsertionMovesPerRow = 2;

// Records of a table this small are fetched in one window, however they are stored.
constexpr std::size_t kSmallTableBytes = std::size_t{4} << 20;

// Appends one part of a sort key (see keys_): bytes 0 and 1 become 1 1 and
// 1 2, so that the 0 byte ending each part sorts below every byte in one and
// a part that begins another sorts before it.
void append_key_part(std::string& keys, std::string_view part) {
    const auto low = [](char c) { return static_cast<unsigned char>(c) < 2; };
    if (std::none_of(part.begin(), part.end(), low)) {
        keys += part;
        return;
    }
    for (const char c : part) {
        if (low(c)) {
            keys += '\1';
            keys += static_cast<char>(c + 1);
        } else {
            keys += c;
        }
    }
}

paradox::TimestampPart part_for(int position) {
    if (position == qso::position(Column::Date)) return paradox::TimestampPart::Date;
    if (position == qso::position(Column::Time)) return paradox::TimestampPart::Time;
    return paradox::TimestampPart::Both;
}

std::unique_ptr<RandomAccessBytes> open_table_file(const std::string& path) {
    try {
        return std::make_unique<FileBytes>(path);
    } catch (const EInOutError& e) {
        throw EDBEngineError(e.what());
    }
}

}  // namespace

ParadoxCursor::ParadoxCursor(const std::string& table_path)
    : table_(open_table_file(table_path), table_path, [&] { return open_memo_beside(table_path); }) {
    prepare();
}

ParadoxCursor::ParadoxCursor(std::unique_ptr<RandomAccessBytes> db, std::unique_ptr<RandomAccessBytes> mb,
                             std::string name, std::size_t window_bytes, std::size_t memo_bytes)
    : table_(std::move(db), std::move(name), [&] { return std::move(mb); }), window_bytes_(window_bytes),
      memo_bytes_(memo_bytes) {
    prepare();
}

void ParadoxCursor::prepare() {
    const auto& fields = table_.fields();
    std::vector<std::string_view> names;
    for (const paradox::Field& f : fields) names.push_back(f.name);
    layout_ = find_log_columns(names);
    field_of_ = layout_.at;
    // The short layout ignores other fields; every other layout shows the
    // table's own count, so that the record writer asks for what it lacks.
    column_count_ = layout_.match == ColumnLayout::Match::Short ? kShortLayoutColumns : static_cast<int>(fields.size());
    if (layout_.match == ColumnLayout::Match::None) {
        throw EDatabaseError(table_.name() + ": Field '" + std::string(column_name(Column::Date)) + "' not found");
    }

    // Text in the log's code page is shown as it stands in the record.
    for (const paradox::Field& f : fields) {
        as_stored_.push_back(f.type == paradox::kAlpha && !is_dos_code_page(table_.code_page()));
    }
    // The memo fields every row shows, whose values are read ahead.
    for (int p = 0; p < std::min(column_count_, kColumnCount); ++p) {
        const int f = field_of_[static_cast<std::size_t>(p)];
        if (f < 0) continue;
        const std::uint8_t type = fields[static_cast<std::size_t>(f)].type;
        if ((type == paradox::kMemo || type == paradox::kFmtMemo) &&
            std::find(memo_fields_.begin(), memo_fields_.end(), static_cast<std::size_t>(f)) == memo_fields_.end()) {
            memo_fields_.push_back(static_cast<std::size_t>(f));
        }
    }

    // Pass one: each record's sort key and place, in block-chain order.
    // Storage for them taken at once (up to a few million rows) rather than
    // grown by doubling, which touches twice the memory.
    const std::size_t expected = static_cast<std::size_t>(std::min<std::uint64_t>(table_.rows_at_most(), kReservedRows));
    order_.reserve(expected);
    keys_.reserve(expected * kKeyBytesPerRow);
    std::string storage;
    const std::array<Column, 3> sort_columns{Column::Date, Column::Time, Column::Callsign};
    table_.for_each_record([&](std::string_view record, std::uint64_t offset) {
        const std::size_t start = keys_.size();
        for (const Column c : sort_columns) {
            // A sort column a partial layout lacks sorts as empty text; the
            // record writer fails on that layout before any row is written.
            const int f = field_of_[static_cast<std::size_t>(c)];
            if (f >= 0) append_key_part(keys_, value(static_cast<std::size_t>(f), part_for(qso::position(c)), record, storage));
            keys_ += '\0';
        }
        if (keys_.size() > std::numeric_limits<std::uint32_t>::max()) {
            throw EDBEngineError(table_.name() + ": too many rows to sort");
        }
        order_.push_back({offset, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(keys_.size() - start)});
    });

    // Bytes compared as SQLite's BINARY collation does; rows with equal keys
    // keep the order of the data blocks, which is that of their keys in
    // keys_. Most tables are stored in about that order, with rows out of
    // place by a few (contacts of the same minute), which insertion puts
    // right in one pass; the others are sorted outright.
    const char* keys = keys_.data();
    const auto before = [keys](const Entry& a, const Entry& b) {
        const int r = std::memcmp(keys + a.key, keys + b.key, std::min(a.length, b.length));
        if (r != 0) return r < 0;
        if (a.length != b.length) return a.length < b.length;
        return a.key < b.key;
    };
    if (!insertion_sort(order_, before, order_.size() * kInsertionMovesPerRow)) std::sort(order_.begin(), order_.end(), before);
    // The keys have served: only the places are needed from here on.
    std::string().swap(keys_);
}

std::size_t ParadoxCursor::choose_window(std::size_t end) {
    window_first_ = next_;
    window_end_ = end;
    fetch_.resize(window_end_ - window_first_);
    for (std::size_t i = 0; i < fetch_.size(); ++i) fetch_[i] = static_cast<std::uint32_t>(i);
    const Entry* rows = order_.data() + window_first_;
    const auto by_offset = [rows](std::uint32_t a, std::uint32_t b) { return rows[a].offset < rows[b].offset; };
    if (!insertion_sort(fetch_, by_offset, fetch_.size() * kInsertionMovesPerRow)) {
        std::sort(fetch_.begin(), fetch_.end(), by_offset);
    }
    std::size_t stretches = 0;
    std::uint64_t last = ~std::uint64_t{0};
    for (const std::uint32_t i : fetch_) {
        const std::uint64_t stretch = rows[i].offset / paradox::Table::kRunBytes;
        if (stretch != last) ++stretches;
        last = stretch;
    }
    return stretches;
}

void ParadoxCursor::load_window() {
    const std::size_t record_size = table_.record_size();
    // Rows stored in another order than shown are spread over the whole
    // file, which is then read once per window. Memory touched for the first
    // time costs several times what reading the same bytes again from the
    // system's cache does, so the window holds no more than a quarter of the
    // table's rows: four reads of the file instead of memory for all of it.
    // A table of a few reads' worth is read whole all the same.
    const std::size_t per_record = std::max<std::size_t>(1, record_size);
    const std::size_t quarter = std::max((order_.size() + 3) / 4, kSmallTableBytes / per_record);
    const std::size_t most = std::clamp<std::size_t>(quarter, 1, std::max<std::size_t>(1, window_bytes_ / per_record));
    const std::size_t local = std::clamp<std::size_t>(paradox::Table::kRunBytes / per_record, 1, most);
    // A read's worth of rows first: when they lie in a few reads' worth of
    // the file, the rows are stored in about the order shown and a larger
    // window would only take memory. Otherwise the whole window, so that the
    // file is read once per window rather than once per read's worth.
    constexpr std::size_t kLocalStretches = 4;
    if (choose_window(std::min(order_.size(), next_ + local)) > kLocalStretches && local < most) {
        choose_window(std::min(order_.size(), next_ + most));
    }
    const std::size_t rows = window_end_ - window_first_;
    if (rows * record_size > window_capacity_) {
        window_ = std::make_unique_for_overwrite<char[]>(rows * record_size);
        window_capacity_ = rows * record_size;
    }
    const Entry* entries = order_.data() + window_first_;
    fetch_offsets_.clear();
    for (const std::uint32_t i : fetch_) fetch_offsets_.push_back(entries[i].offset);
    char* window = window_.get();
    table_.records_at(fetch_offsets_, [&](std::size_t i, std::string_view record) {
        std::memcpy(window + std::size_t{fetch_[i]} * record_size, record.data(), record_size);
    });
}

void ParadoxCursor::read_memos_ahead() {
    const std::size_t record_size = table_.record_size();
    const std::string_view rows(window_.get() + (next_ - window_first_) * record_size, (window_end_ - next_) * record_size);
    memo_end_ = next_ + table_.read_memos_ahead(rows, memo_fields_, memo_bytes_);
}

std::string_view ParadoxCursor::value(std::size_t index, paradox::TimestampPart part, std::string_view record,
                                      std::string& storage) const {
    if (as_stored_[index]) {
        const paradox::Field& f = table_.fields()[index];
        const std::string_view bytes = record.substr(f.offset, f.length);
        return bytes.substr(0, bytes.find('\0'));
    }
    field_text(index, part, record, storage);
    return storage;
}

void ParadoxCursor::field_text(std::size_t index, paradox::TimestampPart part, std::string_view record,
                               std::string& out) const {
    const paradox::Field& f = table_.fields()[index];
    const std::string_view bytes = record.substr(f.offset, f.length);
    out.clear();
    try {
        switch (f.type) {
        case paradox::kAlpha:
            out.assign(bytes.substr(0, bytes.find('\0')));
            dos_to_windows_1252(table_.code_page(), out);
            break;
        case paradox::kMemo:
        case paradox::kFmtMemo:
            table_.blob(f, record, out);
            dos_to_windows_1252(table_.code_page(), out);
            break;
        case paradox::kDate: paradox::date_text(bytes, out); break;
        case paradox::kTime: paradox::time_text(bytes, out); break;
        case paradox::kTimestamp: paradox::timestamp_text(bytes, part, out); break;
        case paradox::kNumber:
        case paradox::kCurrency: paradox::number_text(bytes, out); break;
        case paradox::kShort:
        case paradox::kLong:
        case paradox::kAutoInc: paradox::integer_text(bytes, out); break;
        case paradox::kLogical: paradox::logical_text(bytes, out); break;
        case paradox::kBcd: paradox::bcd_text(bytes, f.size_code, out); break;
        default:
            throw EDatabaseError(table_.name() + ": field '" + f.name + "' is of a kind the log does not hold (type " +
                                 std::to_string(f.type) + ")");
        }
    } catch (const EConvertError& e) {
        throw EConvertError(table_.name() + ": field '" + f.name + "': " + e.what());
    }
}

bool ParadoxCursor::next() {
    on_row_ = false;
    if (next_ >= order_.size()) return false;
    if (next_ >= window_end_ || next_ < window_first_) {
        load_window();
        memo_end_ = next_;
    }
    if (next_ >= memo_end_) read_memos_ahead();
    const std::size_t record_size = table_.record_size();
    record_ = std::string_view(window_.get() + (next_ - window_first_) * record_size, record_size);
    ++next_;
    const std::string_view record = record_;
    const int columns = std::min(column_count(), kColumnCount);
    for (int p = 0; p < columns; ++p) {
        const int f = field_of_[static_cast<std::size_t>(p)];
        const auto at = static_cast<std::size_t>(p);
        if (f >= 0) values_[at] = value(static_cast<std::size_t>(f), part_for(p), record, storage_[at]);
    }
    on_row_ = true;
    return true;
}

std::string_view ParadoxCursor::text(int position) const {
    if (position < 0 || position >= column_count() ||
        (position < kColumnCount && field_of_[static_cast<std::size_t>(position)] < 0)) {
        throw missing_position_error(position, layout_);
    }
    if (position >= kColumnCount) {
        if (!on_row_) return {};
        field_text(static_cast<std::size_t>(position), paradox::TimestampPart::Both, record_, extra_);
        return extra_;
    }
    return on_row_ ? values_[static_cast<std::size_t>(position)] : std::string_view();
}

void ParadoxCursor::close() {
    on_row_ = false;
    next_ = order_.size();
    window_.reset();
    window_capacity_ = 0;
    record_ = {};
}

}  // namespace qso
