/*
 * Stores a batch's values end to end in text_, with ends_ holding where each value ends. Row i's
 * value at position p is in slot i × copied() + p, and it starts where the slot before it ends, or
 * at 0 for the very first slot. clear() empties both but keeps their capacity.
 */
#include "log/row_batch.h"

#include "common/errors.h"

namespace qso {

std::string_view RowBatch::Row::text(int position) const {
    const std::size_t copied = batch_.copied();
    if (position < 0 || static_cast<std::size_t>(position) >= copied) {
        throw EListError("List index out of bounds (" + std::to_string(position) + ")");
    }
    const std::size_t at = index_ * copied + static_cast<std::size_t>(position);
    // With 22 columns copied, row 2 position 3 is slot 47, which spans from ends_[46] to
    // ends_[47].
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
    add_texts(row.column_count(), [&row](std::size_t p) { return row.text(static_cast<int>(p)); });
}

}  // namespace qso
