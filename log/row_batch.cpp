#include "log/row_batch.h"

#include "common/errors.h"

namespace qso {

std::string_view RowBatch::Row::text(int position) const {
    const std::size_t copied = batch_.copied();
    if (position < 0 || static_cast<std::size_t>(position) >= copied) {
        throw EListError("List index out of bounds (" + std::to_string(position) + ")");
    }
    const std::size_t at = index_ * copied + static_cast<std::size_t>(position);
    const std::size_t begin = at == 0 ? 0 : batch_.ends_[at - 1];
    return std::string_view(batch_.text_).substr(begin, batch_.ends_[at] - begin);
}

std::span<const std::string_view> RowBatch::texts(std::size_t index,
                                                  std::array<std::string_view, kColumnCount>& out) const {
    const std::size_t n = copied();
    if (n == 0) return {};
    const std::size_t* ends = ends_.data() + index * n;
    std::size_t begin = index == 0 ? 0 : ends[-1];
    for (std::size_t p = 0; p < n; ++p) {
        out[p] = std::string_view(text_.data() + begin, ends[p] - begin);
        begin = ends[p];
    }
    return std::span<const std::string_view>(out.data(), n);
}

void RowBatch::clear() {
    rows_ = 0;
    text_.clear();
    ends_.clear();
}

void RowBatch::add(const RowView& row) {
    if (rows_ == 0) columns_ = row.column_count();
    // Every row of one cursor has the same columns. A row whose read throws
    // is taken back, so it leaves no trace.
    const std::size_t text_before = text_.size();
    const std::size_t ends_before = ends_.size();
    try {
        for (std::size_t p = 0, n = copied(); p < n; ++p) {
            text_.append(row.text(static_cast<int>(p)));
            ends_.push_back(text_.size());
        }
    } catch (...) {
        text_.resize(text_before);
        ends_.resize(ends_before);
        throw;
    }
    ++rows_;
}

}  // namespace qso
