// The field names the reader knows, looked up by a tag's name bytes in any
// letter case: the column position a value goes to, or -1 for any other
// name. Built at compile time; a lookup is two word compares in the usual case.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "adif/tag_scan.h"
#include "common/contact_fields.h"

namespace qso::adif {

// Names are compared as two words holding the name's bytes with bit 0x20 set
// in each: that lower-cases the letters, keeps the digits and turns "_" into
// 0x7F, so it tells apart every name made of letters, digits and
// underscores, which is all a field name of ours is made of.
static_assert(std::endian::native == std::endian::little, "name keys take the first bytes as the low ones");

class FieldNameTable {
public:
    constexpr FieldNameTable() {
        for (const Field& f : kFields) {
            Entry e{};
            for (std::size_t i = 0; i < f.tag.size(); ++i) {
                const std::uint64_t b = static_cast<unsigned char>(f.tag[i]) | 0x20U;
                if (i < 8) {
                    e.w0 |= b << (8 * i);
                } else {
                    e.w1 |= b << (8 * (i - 8));
                }
            }
            e.size = static_cast<std::uint8_t>(f.tag.size());
            e.slot = static_cast<std::int8_t>(position(f.column));
            std::size_t i = e.hash();
            while (entries_[i].size != 0) i = (i + 1) % kEntries;
            entries_[i] = e;
            if (f.tag.size() > longest_) longest_ = f.tag.size();
        }
    }

    // The column position of the field named by the `size` bytes at `name`,
    // all of them letters, digits or "_"; -1 when it is none of ours. Reads
    // 16 bytes at `name` whatever `size` is.
    int find_plain(const char* name, std::size_t size) const {
        if (size == 0 || size > longest_) return -1;
        constexpr std::uint64_t kFold = 0x2020202020202020ULL;
        Entry k{};
        std::memcpy(&k.w0, name, 8);
        std::memcpy(&k.w1, name + 8, 8);
        k.w0 = (k.w0 | kFold) & low_bytes(size);
        k.w1 = size > 8 ? (k.w1 | kFold) & low_bytes(size - 8) : 0;
        for (std::size_t i = k.hash();; i = (i + 1) % kEntries) {
            const Entry& e = entries_[i];
            if (e.size == 0) return -1;
            if (e.w0 == k.w0 && e.w1 == k.w1 && e.size == size) return e.slot;
        }
    }

    // The same for a name of any bytes (also reading 16 bytes at `name`).
    int find_any(const char* name, std::size_t size) const {
        for (std::size_t i = 0; i < size; ++i) {
            if (!kNameChar[static_cast<unsigned char>(name[i])]) return -1;
        }
        return find_plain(name, size);
    }

private:
    static constexpr std::size_t kEntries = 64;  // a power of two, well above 22
    struct Entry {
        std::uint64_t w0 = 0, w1 = 0;
        std::uint8_t size = 0;
        std::int8_t slot = -1;
        constexpr std::size_t hash() const {
            return static_cast<std::size_t>(((w0 * 0x9e3779b97f4a7c15ULL) ^ (w1 * 0xff51afd7ed558ccdULL)) >> 58);
        }
    };
    static constexpr std::uint64_t low_bytes(std::size_t n) {
        return n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
    }
    std::array<Entry, kEntries> entries_{};
    std::size_t longest_ = 0;
};

inline constexpr FieldNameTable kFieldNames;

}  // namespace qso::adif
