#include "log/paradox_cursor.h"

#include <algorithm>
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
// and a callsign).
constexpr std::uint64_t kReservedRows = std::uint64_t{1} << 22;
constexpr std::size_t kKeyBytesPerRow = 24;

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
                             std::string name, std::size_t window_bytes)
    : table_(std::move(db), std::move(name), [&] { return std::move(mb); }), window_bytes_(window_bytes) {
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
        throw EDatabaseError(table_.name() + ": Field '" + std::string(field(Column::Date).column_name) + "' not found");
    }

    // Pass one: each record's sort key and place, in block-chain order.
    // Storage for them taken at once (up to a few million rows) rather than
    // grown by doubling, which touches twice the memory.
    const std::size_t expected = static_cast<std::size_t>(std::min<std::uint64_t>(table_.rows_at_most(), kReservedRows));
    order_.reserve(expected);
    keys_.reserve(expected * kKeyBytesPerRow);
    std::string date, time, call;
    const auto key_field = [&](Column c) { return static_cast<std::size_t>(field_of_[static_cast<std::size_t>(c)]); };
    table_.for_each_record([&](std::string_view record, std::uint64_t offset) {
        // A sort column a partial layout lacks sorts as empty text; the
        // record writer fails on that layout before any row is written.
        const auto key = [&](Column c, paradox::TimestampPart part, std::string& out) {
            if (field_of_[static_cast<std::size_t>(c)] < 0) {
                out.clear();
            } else {
                field_text(key_field(c), part, record, out);
            }
        };
        key(Column::Date, paradox::TimestampPart::Date, date);
        key(Column::Time, paradox::TimestampPart::Time, time);
        key(Column::Callsign, paradox::TimestampPart::Both, call);
        const std::size_t total = date.size() + time.size() + call.size();
        if (keys_.size() + total > std::numeric_limits<std::uint32_t>::max()) {
            throw EDBEngineError(table_.name() + ": too many rows to sort");
        }
        order_.push_back({offset, static_cast<std::uint32_t>(keys_.size()), static_cast<std::uint32_t>(date.size()),
                          static_cast<std::uint32_t>(time.size()), static_cast<std::uint32_t>(call.size())});
        keys_ += date;
        keys_ += time;
        keys_ += call;
    });

    // Bytes compared part by part, as SQLite's BINARY collation does; the
    // stable sort keeps rows with equal keys in file order.
    const std::string_view keys(keys_);
    std::stable_sort(order_.begin(), order_.end(), [keys](const Entry& a, const Entry& b) {
        std::size_t pa = a.key, pb = b.key;
        const std::uint32_t la[3] = {a.date_length, a.time_length, a.call_length};
        const std::uint32_t lb[3] = {b.date_length, b.time_length, b.call_length};
        for (int i = 0; i < 3; ++i) {
            const int r = keys.substr(pa, la[i]).compare(keys.substr(pb, lb[i]));
            if (r != 0) return r < 0;
            pa += la[i];
            pb += lb[i];
        }
        return false;
    });
    // The keys have served: only the places are needed from here on.
    std::string().swap(keys_);
}

void ParadoxCursor::load_window() {
    const std::size_t record_size = table_.record_size();
    const std::size_t rows = std::max<std::size_t>(1, window_bytes_ / std::max<std::size_t>(1, record_size));
    window_first_ = next_;
    window_end_ = std::min(order_.size(), next_ + rows);
    fetch_.clear();
    for (std::size_t r = window_first_; r < window_end_; ++r) {
        fetch_.emplace_back(order_[r].offset, static_cast<std::uint32_t>(r - window_first_));
    }
    std::sort(fetch_.begin(), fetch_.end());
    fetch_offsets_.clear();
    for (const auto& f : fetch_) fetch_offsets_.push_back(f.first);
    window_.resize((window_end_ - window_first_) * record_size);
    table_.records_at(fetch_offsets_, [&](std::size_t i, std::string_view record) {
        std::copy(record.begin(), record.end(), window_.data() + std::size_t{fetch_[i].second} * record_size);
    });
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
    if (next_ >= window_end_ || next_ < window_first_) load_window();
    const std::size_t record_size = table_.record_size();
    record_ = std::string_view(window_).substr((next_ - window_first_) * record_size, record_size);
    ++next_;
    const std::string_view record = record_;
    const int columns = std::min(column_count(), kColumnCount);
    for (int p = 0; p < columns; ++p) {
        const int f = field_of_[static_cast<std::size_t>(p)];
        if (f >= 0) field_text(static_cast<std::size_t>(f), part_for(p), record, values_[static_cast<std::size_t>(p)]);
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
    return on_row_ ? std::string_view(values_[static_cast<std::size_t>(position)]) : std::string_view();
}

void ParadoxCursor::close() {
    on_row_ = false;
    next_ = order_.size();
    std::string().swap(window_);
    record_ = {};
}

}  // namespace qso
