// The field names the reader knows, looked up by a tag's name bytes in any
// letter case: a name code (kFieldNameCodes says which column it fills and
// how), or -1 for any other name. The backup's own tags have the codes 0 to
// 21, their column positions. Built at compile time; a lookup is two word
// compares in the usual case.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "adif/standard_fields.h"
#include "adif/tag_scan.h"
#include "adif/field_table.h"
#include "common/contact_fields.h"

namespace qso::adif {

// What a field name means to a restore.
enum class NameKind : std::uint8_t {
    Column,   // the column's value, converted as the backup's own tag is
    App,      // APP_QSOTOOLS_<COLUMN> of an export: the log's own text, unconverted
    Submode,  // SUBMODE of an export or another logger: the mode more exactly
};

struct FieldNameCode {
    std::string_view name;
    NameKind kind;
    std::int8_t column;  // column position; -1 for the submode
};

// The codes past the backup's tags: the standard names an export writes
// where the backup has a name of its own, the submode, and the application
// fields of an export (the net's regular field among them).
inline constexpr std::size_t kFieldNameCodeCount = kColumnCount + 3 + kColumnCount;
inline constexpr std::array<FieldNameCode, kFieldNameCodeCount> kFieldNameCodes = [] {
    std::array<FieldNameCode, kFieldNameCodeCount> codes{};
    std::size_t n = 0;
    for (const Field& f : kFields) codes[n++] = {f.tag, NameKind::Column, static_cast<std::int8_t>(position(f.column))};
    codes[n++] = {"NOTES", NameKind::Column, static_cast<std::int8_t>(position(Column::Remarks))};
    codes[n++] = {"QSLMSG", NameKind::Column, static_cast<std::int8_t>(position(Column::QSLMessage))};
    codes[n++] = {"SUBMODE", NameKind::Submode, -1};
    for (const StandardField& f : kStandardFields) {
        codes[n++] = {f.app_tag, NameKind::App, static_cast<std::int8_t>(position(f.column))};
    }
    return codes;
}();

// Names are compared as words holding the name's bytes with bit 0x20 set in
// each: that lower-cases the letters, keeps the digits and turns "_" into
// 0x7F, so it tells apart every name made of letters, digits and
// underscores, which is all a field name of ours is made of. Two words hold
// every name up to 16 bytes; a third is read only for the longer names of
// an export's application fields.
static_assert(std::endian::native == std::endian::little, "name keys take the first bytes as the low ones");

class FieldNameTable {
public:
    constexpr FieldNameTable() {
        for (std::size_t code = 0; code < kFieldNameCodes.size(); ++code) {
            const std::string_view name = kFieldNameCodes[code].name;
            Entry e{};
            for (std::size_t i = 0; i < name.size(); ++i) {
                const std::uint64_t b = static_cast<unsigned char>(name[i]) | 0x20U;
                std::uint64_t& w = i < 8 ? e.w0 : i < 16 ? e.w1 : e.w2;
                w |= b << (8 * (i % 8));
            }
            e.size = static_cast<std::uint8_t>(name.size());
            e.slot = static_cast<std::int8_t>(code);
            std::size_t i = e.hash();
            while (entries_[i].size != 0) i = (i + 1) % kEntries;
            entries_[i] = e;
            if (name.size() > longest_) longest_ = name.size();
        }
    }

    // The name code of the field named by the `size` bytes at `name`, all of
    // them letters, digits or "_"; -1 when it is none of ours. Reads 16 bytes
    // at `name` whatever `size` is, and 24 when `size` is above 16.
    int find_plain(const char* name, std::size_t size) const {
        if (size == 0 || size > longest_) return -1;
        constexpr std::uint64_t kFold = 0x2020202020202020ULL;
        Entry k{};
        std::memcpy(&k.w0, name, 8);
        std::memcpy(&k.w1, name + 8, 8);
        k.w0 = (k.w0 | kFold) & low_bytes(size);
        k.w1 = size > 8 ? (k.w1 | kFold) & low_bytes(size - 8) : 0;
        if (size > 16) {
            // Only the application fields of an export have names this long.
            std::memcpy(&k.w2, name + 16, 8);
            k.w2 = (k.w2 | kFold) & low_bytes(size - 16);
        }
        for (std::size_t i = k.hash();; i = (i + 1) % kEntries) {
            const Entry& e = entries_[i];
            if (e.size == 0) return -1;
            if (e.w0 == k.w0 && e.w1 == k.w1 && e.w2 == k.w2 && e.size == size) return e.slot;
        }
    }

    // The same for a name of any bytes (reading as many bytes at `name`).
    int find_any(const char* name, std::size_t size) const {
        for (std::size_t i = 0; i < size; ++i) {
            if (!kNameChar[static_cast<unsigned char>(name[i])]) return -1;
        }
        return find_plain(name, size);
    }

private:
    static constexpr std::size_t kEntries = 128;  // a power of two, well above the names' count
    static_assert(kFieldNameCodeCount < kEntries / 2 && kFieldNameCodeCount < 128);
    struct Entry {
        std::uint64_t w0 = 0, w1 = 0, w2 = 0;
        std::uint8_t size = 0;
        std::int8_t slot = -1;
        constexpr std::size_t hash() const {
            // The third word is left out: it is 0 for every name but a few
            // application fields, which the probing then tells apart.
            return static_cast<std::size_t>(((w0 * 0x9e3779b97f4a7c15ULL) ^ (w1 * 0xff51afd7ed558ccdULL)) >> 57);
        }
    };
    static constexpr std::uint64_t low_bytes(std::size_t n) {
        return n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
    }
    std::array<Entry, kEntries> entries_{};
    std::size_t longest_ = 0;
};

inline constexpr FieldNameTable kFieldNames;
// A name a lookup reads as whole words fits in three of them.
inline constexpr std::size_t kLongestFieldName = 24;
static_assert([] {
    for (const FieldNameCode& c : kFieldNameCodes)
        if (c.name.size() > kLongestFieldName) return false;
    return true;
}());

}  // namespace qso::adif
