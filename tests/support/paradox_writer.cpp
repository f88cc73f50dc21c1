#include "tests/support/paradox_writer.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace qso::test::px {

namespace {

void put8(std::string& b, std::size_t at, std::uint32_t v) { b[at] = static_cast<char>(v & 0xFF); }
void put16(std::string& b, std::size_t at, std::uint32_t v) {
    put8(b, at, v);
    put8(b, at + 1, v >> 8);
}
void put32(std::string& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

std::size_t field_length(const FieldDef& f) {
    switch (f.type) {
    case Date: case Long: case Time: case AutoInc: return 4;
    case Short: return 2;
    case Currency: case Number: case Timestamp: return 8;
    case Logical: return 1;
    case Bcd: return 17;
    default: return f.size;
    }
}

bool is_memo(std::uint8_t t) { return t == Memo || t == FmtMemo || t == Graphic; }

std::int64_t days_from_civil(int y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 305;  // 0001/01/01 is day 1
}

// The memo file: a 4 KiB header, then shared blocks for short memos and
// blocks of their own for long ones.
class MemoWriter {
public:
    MemoWriter() : mb_(4096, '\0') {
        put16(mb_, 1, 1);
        put16(mb_, 3, 1);
    }

    // Returns the pointer to store in the record.
    std::uint32_t add(std::string_view value) {
        if (value.size() < 2048) return add_shared(value);
        const std::size_t blocks = (value.size() + 9 + 4095) / 4096;
        const std::size_t at = mb_.size();
        mb_.resize(at + blocks * 4096, '\0');
        put8(mb_, at, 2);
        put16(mb_, at + 1, static_cast<std::uint32_t>(blocks));
        put32(mb_, at + 3, static_cast<std::uint32_t>(value.size()));
        put16(mb_, at + 7, 1);
        std::memcpy(mb_.data() + at + 9, value.data(), value.size());
        return static_cast<std::uint32_t>(at) | 0xFF;
    }

    std::string take() { return std::move(mb_); }

private:
    std::uint32_t add_shared(std::string_view value) {
        const std::size_t chunks = (value.size() + 15) / 16;
        if (shared_ == 0 || slot_ < 0 || next_chunk_ + chunks > 256) {
            shared_ = mb_.size();
            mb_.resize(shared_ + 4096, '\0');
            put8(mb_, shared_, 3);
            put16(mb_, shared_ + 1, 1);
            slot_ = 63;  // slots are handed out from the last one down
            next_chunk_ = 0x150 / 16;
        }
        const std::size_t entry = shared_ + 12 + 5 * static_cast<std::size_t>(slot_);
        put8(mb_, entry, static_cast<std::uint32_t>(next_chunk_));
        put8(mb_, entry + 1, static_cast<std::uint32_t>(chunks));
        put16(mb_, entry + 2, 1);
        put8(mb_, entry + 4, static_cast<std::uint32_t>(value.size() - (chunks - 1) * 16));
        std::memcpy(mb_.data() + shared_ + next_chunk_ * 16, value.data(), value.size());
        const std::uint32_t pointer = static_cast<std::uint32_t>(shared_) | static_cast<std::uint32_t>(slot_);
        next_chunk_ += chunks;
        --slot_;
        return pointer;
    }

    std::string mb_;
    std::size_t shared_ = 0;
    int slot_ = -1;
    std::size_t next_chunk_ = 0;
};

}  // namespace

std::string integer(std::int64_t v, int bytes) {
    std::string out(static_cast<std::size_t>(bytes), '\0');
    auto u = static_cast<std::uint64_t>(v);
    for (int i = bytes - 1; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = static_cast<char>(u & 0xFF);
        u >>= 8;
    }
    out[0] = static_cast<char>(out[0] ^ 0x80);
    return out;
}

std::string date(int y, int m, int d) { return integer(days_from_civil(y, m, d), 4); }

std::string time(int h, int m, int s, int ms) { return integer(((h * 60 + m) * 60 + s) * 1000 + ms, 4); }

std::string number(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits = (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
    std::string out(8, '\0');
    for (int i = 7; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
    return out;
}

std::string timestamp(int y, int m, int d, int h, int mi, int s) {
    return number(static_cast<double>(days_from_civil(y, m, d)) * 86400000.0 + ((h * 60 + mi) * 60 + s) * 1000.0);
}

std::string logical(bool v) { return std::string(1, static_cast<char>(v ? 0x81 : 0x80)); }

std::string bcd(std::string_view decimal, int decimals) {
    const bool negative = !decimal.empty() && decimal[0] == '-';
    if (negative) decimal.remove_prefix(1);
    const std::size_t point = decimal.find('.');
    std::string whole(decimal.substr(0, point));
    std::string frac = point == std::string_view::npos ? std::string() : std::string(decimal.substr(point + 1));
    frac.resize(static_cast<std::size_t>(decimals), '0');
    std::string digits = std::string(32 - decimals - whole.size(), '0') + whole + frac;
    std::string out(17, '\0');
    out[0] = static_cast<char>((negative ? 0x00 : 0x80) | decimals);
    for (std::size_t i = 0; i < 16; ++i) {
        auto b = static_cast<std::uint8_t>(((digits[2 * i] - '0') << 4) | (digits[2 * i + 1] - '0'));
        if (negative) b = static_cast<std::uint8_t>(~b);
        out[i + 1] = static_cast<char>(b);
    }
    return out;
}

std::vector<FieldDef> log_fields(int columns, int width, int memo_leader) {
    static const char* const names[] = {"Date", "Time", "Callsign", "Frequency", "Mode", "Band", "DXCC",
                                        "His_RST", "My_RST", "Name", "City", "County", "Grid", "State",
                                        "QSL_S", "QSL_R", "Remarks", "Address", "NetName", "Operator",
                                        "QSLInfo", "QSLMessage"};
    std::vector<FieldDef> out;
    for (int i = 0; i < columns; ++i) {
        FieldDef f{i < 22 ? names[i] : "Extra" + std::to_string(i - 21), Alpha, static_cast<std::uint8_t>(width)};
        if (i == 17) f = {"Address", Memo, static_cast<std::uint8_t>(memo_leader + 10)};
        out.push_back(f);
    }
    return out;
}

Files make_table(const TableLayout& layout, const std::vector<Row>& rows) {
    const auto n = static_cast<std::uint32_t>(layout.fields.size());
    std::size_t record_size = 0;
    for (const FieldDef& f : layout.fields) record_size += field_length(f);
    const bool v4 = layout.version >= 5;
    const std::size_t descriptors = v4 ? 0x78 : 0x58;
    const bool has_memo = std::any_of(layout.fields.begin(), layout.fields.end(),
                                      [](const FieldDef& f) { return is_memo(f.type); });

    // Header: fixed part, field descriptors, pointers, table name, field names.
    std::string names;
    for (const FieldDef& f : layout.fields) names += f.name + '\0';
    const std::size_t table_name = layout.version >= 12 ? 261 : 79;
    const std::size_t used = descriptors + 2 * n + 4 + 4 * n + table_name + names.size() + 2 * n + 6;
    const std::size_t header_size = (used + kHeaderSize - 1) / kHeaderSize * kHeaderSize;
    std::string db(header_size, '\0');
    const std::size_t block_size = static_cast<std::size_t>(layout.block_kb) * 1024;
    const std::size_t per_block = layout.records_per_block > 0 ? static_cast<std::size_t>(layout.records_per_block)
                                                              : (block_size - 6) / record_size;
    if (per_block == 0 || 6 + per_block * record_size > block_size) throw std::invalid_argument("records do not fit");
    const std::size_t blocks = (rows.size() + per_block - 1) / per_block;
    if (blocks > 0xFFFF) throw std::invalid_argument("more than 65535 data blocks: take larger blocks");

    // Physical place of each block of the chain.
    std::vector<std::uint32_t> place(blocks);
    for (std::size_t i = 0; i < blocks; ++i) place[i] = static_cast<std::uint32_t>(i + 1);
    if (layout.shuffle_blocks && blocks > 1) {
        std::mt19937 rng(static_cast<unsigned>(blocks));
        do std::shuffle(place.begin(), place.end(), rng); while (place[0] == 1);
    }

    put16(db, 0, static_cast<std::uint32_t>(record_size));
    put16(db, 2, static_cast<std::uint32_t>(header_size));
    put8(db, 4, 2);
    put8(db, 5, static_cast<std::uint32_t>(layout.block_kb));
    put32(db, 6, static_cast<std::uint32_t>(rows.size()));
    put16(db, 0x0A, static_cast<std::uint32_t>(blocks));
    put16(db, 0x0C, static_cast<std::uint32_t>(blocks));
    put16(db, 0x0E, blocks ? place.front() : 0);
    put16(db, 0x10, blocks ? place.back() : 0);
    put16(db, 0x21, n);
    put32(db, 0x25, v4 ? 0xFF00FF00u : layout.password);
    put8(db, 0x39, static_cast<std::uint32_t>(layout.version));
    put16(db, 0x3A, static_cast<std::uint32_t>(blocks));
    put16(db, 0x3E, 0x1F0F);
    if (v4) {
        put16(db, 0x58, 0x0100 | static_cast<std::uint32_t>(layout.version));
        put16(db, 0x5A, 0x0100 | static_cast<std::uint32_t>(layout.version));
        put32(db, 0x5C, layout.password);
        put16(db, 0x64, n + 1);
        put16(db, 0x6A, static_cast<std::uint32_t>(layout.code_page));
    }
    std::size_t at = descriptors;
    for (const FieldDef& f : layout.fields) {
        put8(db, at++, f.type);
        put8(db, at++, f.type == Bcd ? f.size : static_cast<std::uint32_t>(field_length(f)));
    }
    at += 4 + 4 * n;
    const std::string stem = "Contacts.DB";
    std::memcpy(db.data() + at, stem.data(), stem.size());
    at += table_name;
    std::memcpy(db.data() + at, names.data(), names.size());
    at += names.size();
    for (std::uint32_t i = 0; i < n; ++i, at += 2) put16(db, at, i + 1);
    std::memcpy(db.data() + at, "ascii", 5);

    // Records, block by block along the chain.
    MemoWriter memo;
    db.resize(header_size + blocks * block_size, '\0');
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t start = header_size + (place[b] - 1) * block_size;
        const std::size_t first = b * per_block;
        const std::size_t count = std::min(per_block, rows.size() - first);
        put16(db, start, b + 1 < blocks ? place[b + 1] : 0);
        put16(db, start + 2, b > 0 ? place[b - 1] : 0);
        put16(db, start + 4, static_cast<std::uint32_t>((count - 1) * record_size));
        for (std::size_t r = 0; r < count; ++r) {
            const Row& row = rows[first + r];
            std::size_t rec = start + 6 + r * record_size;
            for (std::size_t f = 0; f < layout.fields.size(); ++f) {
                const FieldDef& fd = layout.fields[f];
                const std::size_t len = field_length(fd);
                const std::string& v = f < row.size() ? row[f] : std::string();
                if (is_memo(fd.type)) {
                    const std::size_t leader = len - 10;
                    std::memcpy(db.data() + rec, v.data(), std::min(leader, v.size()));
                    if (v.size() > leader) put32(db, rec + leader, memo.add(v));
                    put32(db, rec + leader + 4, static_cast<std::uint32_t>(v.size()));
                    put16(db, rec + leader + 8, 1);
                } else {
                    if (v.size() > len) throw std::invalid_argument("value longer than its field: " + fd.name);
                    std::memcpy(db.data() + rec, v.data(), v.size());
                }
                rec += len;
            }
        }
    }
    return {db, has_memo ? memo.take() : std::string()};
}

void write_table(const std::string& dir, const TableLayout& layout, const std::vector<Row>& rows,
                 const std::string& stem) {
    const Files files = make_table(layout, rows);
    write_file(dir + "/" + stem + ".DB", files.db);
    if (!files.mb.empty()) write_file(dir + "/" + stem + ".MB", files.mb);
}

}  // namespace qso::test::px
