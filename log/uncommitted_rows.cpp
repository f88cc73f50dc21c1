#include "log/uncommitted_rows.h"

#include <cstring>

namespace qso {

void UncommittedRows::add(const Row& values) {
    // One resize for the whole row, then plain stores: appending byte by
    // byte would check the capacity at every length byte.
    std::size_t size = 0;
    for (std::string_view v : values) {
        size += v.size() + 1;
        for (std::size_t n = v.size(); n >= 0x80; n >>= 7) ++size;
    }
    const std::size_t start = bytes_.size();
    bytes_.resize(start + size);
    char* out = bytes_.data() + start;
    for (std::string_view v : values) {
        std::size_t n = v.size();
        while (n >= 0x80) {
            *out++ = static_cast<char>((n & 0x7f) | 0x80);
            n >>= 7;
        }
        *out++ = static_cast<char>(n);
        if (!v.empty()) std::memcpy(out, v.data(), v.size());
        out += v.size();
    }
    ++rows_;
}

void UncommittedRows::keep_first(std::size_t rows) {
    if (rows >= rows_) return;
    Reader reader(*this);
    for (std::size_t r = 0; r < rows; ++r) reader.next();
    bytes_.resize(reader.offset());
    rows_ = rows;
}

const UncommittedRows::Row& UncommittedRows::Reader::next() {
    for (std::string_view& value : row_) {
        std::size_t n = 0;
        for (unsigned shift = 0;; shift += 7) {
            const auto byte = static_cast<unsigned char>(bytes_[at_++]);
            n |= static_cast<std::size_t>(byte & 0x7f) << shift;
            if (!(byte & 0x80)) break;
        }
        value = bytes_.substr(at_, n);
        at_ += n;
    }
    return row_;
}

}  // namespace qso
