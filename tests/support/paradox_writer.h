// Paradox tables made for tests, written here byte by byte from the public
// format notes: any version from 3 to 7, any block size, code page and block
// order, and memos of every size (in the record, in a shared memo block, in
// a block of their own). Tests damage the bytes afterwards where they need to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qso::test::px {

enum Type : std::uint8_t {
    Alpha = 0x01, Date = 0x02, Short = 0x03, Long = 0x04, Currency = 0x05, Number = 0x06,
    Logical = 0x09, Memo = 0x0C, FmtMemo = 0x0E, Graphic = 0x10, Time = 0x14, Timestamp = 0x15,
    AutoInc = 0x16, Bcd = 0x17,
};

struct FieldDef {
    std::string name;
    std::uint8_t type = Alpha;
    // Bytes in the record: the Alpha length, or for memos the leader plus 10.
    // Ignored for the fixed-size types; for BCD the number of decimals.
    std::uint8_t size = 0;
};

struct TableLayout {
    int version = 12;          // file version byte: 3, 4 (3.x), 5-9 (4.x), 10-11 (5.x), 12 (7.x)
    int code_page = 1252;      // DOS code page number in the header (version 4 and later)
    int block_kb = 2;          // data block size in KiB, 1 to 32
    int records_per_block = 0; // 0: as many as fit
    bool shuffle_blocks = false;  // chain order differs from file order
    std::uint32_t password = 0;   // non-zero marks the table encrypted
    std::vector<FieldDef> fields;
};

// One value per field: for fixed-size types the stored bytes (see the
// encoders below), for Alpha the text, for memos the whole memo text.
using Row = std::vector<std::string>;

struct Files {
    std::string db;
    std::string mb;  // empty when the table has no memo field
};

Files make_table(const TableLayout& layout, const std::vector<Row>& rows);
// Writes DIR/STEM.DB (and DIR/STEM.MB when there are memo fields).
void write_table(const std::string& dir, const TableLayout& layout, const std::vector<Row>& rows,
                 const std::string& stem = "Contacts");

// The 22 (or first 17) log columns as Alpha fields of `width` bytes, the
// Address as a memo with a leader of `memo_leader` bytes.
std::vector<FieldDef> log_fields(int columns = 22, int width = 60, int memo_leader = 1);

// Stored forms of typed values (big-endian, sign bit inverted). A blank
// value is all zero bytes: std::string(n, '\0').
std::string integer(std::int64_t v, int bytes);
std::string date(int y, int m, int d);
std::string time(int h, int m, int s, int ms = 0);
std::string number(double v);
std::string timestamp(int y, int m, int d, int h, int mi, int s);
std::string logical(bool v);
std::string bcd(std::string_view decimal, int decimals);

// Offsets in the files, for tests that damage them.
inline constexpr std::size_t kHeaderSize = 0x800;

}  // namespace qso::test::px
