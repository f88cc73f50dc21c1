// Read access to one contact row by column position, as text.
#pragma once

#include <string_view>

namespace qso {

class RowView {
public:
    virtual ~RowView() = default;
    virtual int column_count() const = 0;
    // The value at `position` as text (bytes unchanged, NULL as empty text).
    // Throws EListError when `position` is not below column_count().
    virtual std::string_view text(int position) const = 0;
};

}  // namespace qso
