// Rows copied out of a table cursor, a run at a time: each row's values end
// to end in one text, so a batch costs no allocation per value once it has
// grown to its working size.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/contact_fields.h"
#include "common/row_view.h"

namespace qso {

class RowBatch {
public:
    // One row of the batch, read as the cursor showed it.
    class Row : public RowView {
    public:
        Row(const RowBatch& batch, std::size_t index) : batch_(batch), index_(index) {}
        int column_count() const override { return batch_.columns_; }
        // Positions past the log's 22 columns were not copied.
        std::string_view text(int position) const override;

    private:
        const RowBatch& batch_;
        std::size_t index_;
    };

    // Empties the batch, keeping its storage.
    void clear();
    // Copies the row the cursor stands on: its column count and the text of
    // every column position below kColumnCount (what an export reads).
    void add(const RowView& row);
    // The same for a row of `columns` columns whose text at each position
    // text_at(position) gives: a cursor that knows its columns copies a row
    // without a call through RowView per value.
    template <class TextAt>
    void add_texts(int columns, TextAt&& text_at);

    std::size_t size() const { return rows_; }
    Row row(std::size_t index) const { return Row(*this, index); }

    // The texts row `index` holds, by column position, put into `out`: one
    // per column of the row, up to kColumnCount. What Row::text gives, for
    // a reader that takes every column of every row without a call per value.
    std::span<const std::string_view> texts(std::size_t index,
                                            std::array<std::string_view, kColumnCount>& out) const;

private:
    // Column positions copied per row.
    std::size_t copied() const { return static_cast<std::size_t>(std::clamp(columns_, 0, kColumnCount)); }

    int columns_ = 0;
    std::size_t rows_ = 0;
    std::string text_;
    std::vector<std::size_t> ends_;  // copied() per row: where each value ends in text_
};

template <class TextAt>
void RowBatch::add_texts(int columns, TextAt&& text_at) {
    if (rows_ == 0) columns_ = columns;
    // Every row of one cursor has the same columns. A row whose read throws
    // is taken back, so it leaves no trace.
    const std::size_t text_before = text_.size();
    const std::size_t ends_before = ends_.size();
    try {
        for (std::size_t p = 0, n = copied(); p < n; ++p) {
            text_.append(text_at(p));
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
