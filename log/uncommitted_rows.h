// The rows appended since the last commit, kept so that a commit the engine
// could not complete (a full disk, a file-size limit, an I/O error) can be
// stored again in smaller ones. Held packed: each value is its length (7
// bits a byte, low bits first, high bit set on all but the last byte)
// followed by its bytes, so a row costs its text and a byte or so per column,
// with no allocation per value.
//
// The packed rows lie in blocks that are never moved and, once made, kept
// for the next rows (after keep_first() or clear() too): a kept value stays
// where it is until its row is dropped, so the appender binds its statements
// to the kept values themselves instead of copies of them, and a long run
// neither copies what it has kept to grow nor touches fresh memory for each
// batch.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/contact_fields.h"

namespace qso {

class UncommittedRows {
public:
    using Row = std::array<std::string_view, kColumnCount>;

    // Bytes of a block; a row larger than that gets a block of its own size.
    static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

    // A row packed as it is kept here, appended to `out`: what another
    // thread may make ahead of add_packed(). Never empty (each value takes
    // at least its length byte).
    static void pack(const Row& values, std::string& out);
    static void pack(const std::array<std::string, kColumnCount>& values, std::string& out);
    // The values of a row that pack() made, as views into `packed`.
    static Row unpack(std::string_view packed);

    // Keeps a copy of the row and returns the views of its kept values: they
    // stay valid, unchanged, until keep_first() or clear() drops the row (the
    // returned array itself only until the next add()).
    const Row& add(const Row& values);
    // The same for a row that pack() made: `packed` and its values as
    // unpack() gives them. Copies the packed bytes as they are.
    const Row& add_packed(std::string_view packed, const Row& values);
    std::size_t size() const { return rows_; }
    // The bytes the packed rows take here.
    std::size_t bytes() const { return bytes_; }
    // Keeps the first `rows` rows only.
    void keep_first(std::size_t rows);
    void clear() { keep_first(0); }

    // Reads the rows in order; the views stay valid until the rows change.
    class Reader {
    public:
        explicit Reader(const UncommittedRows& rows) : kept_(rows) {}
        // The next row; only as many calls as there are rows.
        const Row& next();
        // Where the next row starts, counted in packed bytes from the first.
        std::size_t offset() const;
        // Reads again from `offset`, an offset() taken earlier.
        void rewind_to(std::size_t offset);

    private:
        const UncommittedRows& kept_;
        std::size_t block_ = 0;
        std::size_t at_ = 0;
        Row row_{};
    };

private:
    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t capacity = 0;
        std::size_t used = 0;   // packed bytes of rows in it
        std::size_t start = 0;  // packed bytes of the rows in the blocks before it
    };
    // The block and the place in it where the packed byte `offset` lies.
    std::pair<std::size_t, std::size_t> locate(std::size_t offset) const;
    // Makes the current block one with room for `size` more bytes and
    // returns where they go.
    char* make_room(std::size_t size);
    // Counts `size` bytes more, just written where make_room() said.
    void added(std::size_t size);

    std::vector<Block> blocks_;
    std::size_t current_ = 0;  // the block rows are added to (when there is one)
    std::size_t bytes_ = 0;
    std::size_t rows_ = 0;
    Row added_{};
};

}  // namespace qso
