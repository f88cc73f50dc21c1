// The rows appended since the last commit, kept so that a commit the engine
// could not complete (a full disk, a file-size limit, an I/O error) can be
// stored again in smaller ones. Held packed in one buffer: each value is its
// length (7 bits a byte, low bits first, high bit set on all but the last
// byte) followed by its bytes, so a row costs its text and a byte or so per
// column, with no allocation per value.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/contact_fields.h"

namespace qso {

class UncommittedRows {
public:
    using Row = std::array<std::string_view, kColumnCount>;

    void add(const Row& values);
    std::size_t size() const { return rows_; }
    // The bytes the rows take here.
    std::size_t bytes() const { return bytes_.size(); }
    // Keeps the first `rows` rows only.
    void keep_first(std::size_t rows);
    void clear() { keep_first(0); }

    // Reads the rows in order; the views stay valid until the rows change.
    class Reader {
    public:
        explicit Reader(const UncommittedRows& rows) : bytes_(rows.bytes_) {}
        // The next row; only as many calls as there are rows.
        const Row& next();
        // Where the next row starts in the buffer.
        std::size_t offset() const { return at_; }
        // Reads again from `offset`, an offset() taken earlier.
        void rewind_to(std::size_t offset) { at_ = offset; }

    private:
        std::string_view bytes_;
        std::size_t at_ = 0;
        Row row_{};
    };

private:
    std::string bytes_;
    std::size_t rows_ = 0;
};

}  // namespace qso
