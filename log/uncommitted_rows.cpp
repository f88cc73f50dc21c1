/*
 * Packs rows of text values into blocks of bytes. Each value is stored as its length in 7-bit
 * groups, lowest first, with 0x80 set on every group but the last, followed by its bytes. add and
 * add_packed return views into the stored copy, Reader unpacks rows in block order, and keep_first
 * cuts the store back to its first rows while keeping the blocks for later rows. Each block's
 * start is the running byte count when it was begun, so locate can turn an offset over all blocks
 * into a block and a place in it.
 */
#include "log/uncommitted_rows.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace qso {

namespace {

template <class Values>
std::size_t packed_size(const Values& values) {
    std::size_t size = 0;
    for (const std::string_view v : values) {
        size += v.size() + 1;
        // One more prefix byte for each 7 bits past the first group: a value of 200 bytes takes
        // 200 + 1 + 1 = 202 bytes.
        for (std::size_t n = v.size(); n >= 0x80; n >>= 7) ++size;
    }
    return size;
}

// Writes the packed row at `out`, which has room for packed_size(values)
// bytes; `kept`, when given, gets the views of the values written.
template <class Values>
void pack_at(const Values& values, char* out, UncommittedRows::Row* kept) {
    for (std::size_t c = 0; c < values.size(); ++c) {
        const std::string_view v = values[c];
        std::size_t n = v.size();
        while (n >= 0x80) {
            *out++ = static_cast<char>((n & 0x7f) | 0x80);
            n >>= 7;
        }
        *out++ = static_cast<char>(n);
        // An empty view's data() may be null, which memcpy must not be given even for zero bytes.
        if (!v.empty()) std::memcpy(out, v.data(), v.size());
        if (kept) (*kept)[c] = std::string_view(out, v.size());
        out += v.size();
    }
}

// Reads one packed row from `bytes` at `at`, which it moves past the row.
void unpack_at(const char* bytes, std::size_t& at, UncommittedRows::Row& row) {
    for (std::string_view& value : row) {
        std::size_t n = 0;
        for (unsigned shift = 0;; shift += 7) {
            const auto byte = static_cast<unsigned char>(bytes[at++]);
            n |= static_cast<std::size_t>(byte & 0x7f) << shift;
            if (!(byte & 0x80)) break;
        }
        value = std::string_view(bytes + at, n);
        at += n;
    }
}

}  // namespace

void UncommittedRows::pack(const Row& values, std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + packed_size(values));
    pack_at(values, out.data() + start, nullptr);
}

void UncommittedRows::pack(const std::array<std::string, kColumnCount>& values, std::string& out) {
    const std::size_t start = out.size();
    out.resize(start + packed_size(values));
    pack_at(values, out.data() + start, nullptr);
}

UncommittedRows::Row UncommittedRows::unpack(std::string_view packed) {
    Row row;
    std::size_t at = 0;
    unpack_at(packed.data(), at, row);
    return row;
}

char* UncommittedRows::make_room(std::size_t size) {
    if (!blocks_.empty()) {
        Block& block = blocks_[current_];
        if (block.capacity - block.used >= size) return block.data.get() + block.used;
        // A block that already holds rows is left whole and the next one is taken; an empty block
        // too small for the row is reused and grown below.
        if (block.used != 0) ++current_;
    }
    if (current_ == blocks_.size()) blocks_.emplace_back();
    Block& block = blocks_[current_];
    if (block.capacity < size) {
        // Left uninitialised: every byte is written before it is read.
        block.capacity = std::max(kBlockBytes, size);
        block.data = std::make_unique_for_overwrite<char[]>(block.capacity);
    }
    block.used = 0;
    block.start = bytes_;
    return block.data.get();
}

void UncommittedRows::added(std::size_t size) {
    blocks_[current_].used += size;
    bytes_ += size;
    ++rows_;
}

const UncommittedRows::Row& UncommittedRows::add(const Row& values) {
    const std::size_t size = packed_size(values);
    pack_at(values, make_room(size), &added_);
    added(size);
    return added_;
}

const UncommittedRows::Row& UncommittedRows::add_packed(std::string_view packed, const Row& values) {
    char* out = make_room(packed.size());
    std::memcpy(out, packed.data(), packed.size());
    // The same values, where the copy holds them.
    for (std::size_t c = 0; c < values.size(); ++c) {
        // Each view keeps its distance from the start of `packed`, so the views in `values` must
        // point into `packed`.
        added_[c] = std::string_view(out + (values[c].data() - packed.data()), values[c].size());
    }
    added(packed.size());
    return added_;
}

std::pair<std::size_t, std::size_t> UncommittedRows::locate(std::size_t offset) const {
    if (blocks_.empty()) return {0, 0};
    for (std::size_t b = 0; b < current_; ++b) {
        // A block ends at start + used; an offset at the end of a filled block falls to the next
        // block, whose start equals it.
        if (offset < blocks_[b].start + blocks_[b].used) return {b, offset - blocks_[b].start};
    }
    return {current_, offset - blocks_[current_].start};
}

void UncommittedRows::keep_first(std::size_t rows) {
    if (rows >= rows_) return;
    Reader reader(*this);
    // Walking the first `rows` rows gives the byte offset where the kept rows end.
    for (std::size_t r = 0; r < rows; ++r) reader.next();
    const std::size_t end = reader.offset();
    const auto [block, at] = locate(end);
    if (!blocks_.empty()) {
        current_ = block;
        blocks_[block].used = at;
        // Later blocks are emptied but kept, so make_room refills them with their capacity intact.
        for (std::size_t b = block + 1; b < blocks_.size(); ++b) blocks_[b].used = 0;
    }
    bytes_ = end;
    rows_ = rows;
}

const UncommittedRows::Row& UncommittedRows::Reader::next() {
    // Skips blocks whose rows have all been read, including blocks keep_first emptied; a row must
    // remain to be read.
    while (at_ == kept_.blocks_[block_].used) {
        ++block_;
        at_ = 0;
    }
    unpack_at(kept_.blocks_[block_].data.get(), at_, row_);
    return row_;
}

std::size_t UncommittedRows::Reader::offset() const {
    return kept_.blocks_.empty() ? 0 : kept_.blocks_[block_].start + at_;
}

void UncommittedRows::Reader::rewind_to(std::size_t offset) {
    std::tie(block_, at_) = kept_.locate(offset);
}

}  // namespace qso
