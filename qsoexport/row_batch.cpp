#include "qsoexport/row_batch.h"

#include <algorithm>

#include "common/errors.h"

namespace qso::exporter {

std::string_view RowBatch::Row::text(int position) const {
    if (position < 0 || static_cast<std::size_t>(position) >= batch_.copied_) {
        throw EListError("List index out of bounds (" + std::to_string(position) + ")");
    }
    const std::size_t at = index_ * batch_.copied_ + static_cast<std::size_t>(position);
    const std::size_t begin = at == 0 ? 0 : batch_.ends_[at - 1];
    return std::string_view(batch_.text_).substr(begin, batch_.ends_[at] - begin);
}

void RowBatch::clear() {
    rows_ = 0;
    text_.clear();
    ends_.clear();
}

void RowBatch::add(const RowView& row) {
    const int columns = row.column_count();
    const std::size_t copied = static_cast<std::size_t>(std::clamp(columns, 0, kColumnCount));
    if (rows_ == 0) {
        columns_ = columns;
        copied_ = copied;
    }
    // Every row of one cursor has the same columns; the values are read
    // before anything is added, so a row whose read throws leaves no trace.
    const std::size_t text_before = text_.size();
    const std::size_t ends_before = ends_.size();
    try {
        for (std::size_t p = 0; p < copied_; ++p) {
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

}  // namespace qso::exporter
