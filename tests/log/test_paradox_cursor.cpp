// The Paradox reader on tables written here: versions, block sizes, block
// chains out of file order, memos of every size, code pages, typed columns,
// columns by name, and damaged or hostile tables, which must end in a named
// error, never a crash or a hang.
#include "log/paradox_cursor.h"
#include "adif/field_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "common/errors.h"
#include "log/table_cursor.h"
#include "log/table_format.h"
#include "tests/log/position_past_the_end.h"
#include "tests/support/paradox_writer.h"
#include "tests/support/temp_dir.h"

namespace qso {
namespace {

namespace px = test::px;

// Steps the cursor to the end and copies every column of each row as text, by position, so that
// two whole reads can be compared; the rows keep the order the cursor gives them.
std::vector<std::vector<std::string>> read_all(TableCursor& cursor) {
    std::vector<std::vector<std::string>> rows;
    while (cursor.next()) {
        std::vector<std::string> row;
        for (int p = 0; p < cursor.column_count(); ++p) row.emplace_back(cursor.text(p));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Builds a 22-column row that sets only the date, time and callsign at positions 0 to 2, the name
// at 9 and the address at 17. The tests below read 9 and 17 back through Column::Name and
// Column::Address. Every other column stays an empty string.
px::Row log_row(std::string date, std::string time, std::string call, std::string name = "",
                std::string address = "") {
    px::Row row(22);
    row[0] = std::move(date);
    row[1] = std::move(time);
    row[2] = std::move(call);
    row[9] = std::move(name);
    row[17] = std::move(address);
    return row;
}

// Each test gets its own temporary directory. px::write_table writes into it, and the cursor opens
// the Contacts.DB found there, so a test that rewrites the table in a loop reads only the latest
// one.
class ParadoxCursorTest : public ::testing::Test {
protected:
    test::TempDir dir{"pxcursor"};
    std::string table = dir.file("Contacts.DB");

    // The Name column of every row of the table, in the order the cursor
    // shows them.
    std::vector<std::string> names_in_order() const {
        // A new cursor on each call, so the names come from a fresh read of whatever table was
        // written last.
        ParadoxCursor cursor(table);
        std::vector<std::string> names;
        while (cursor.next()) names.emplace_back(cursor.text(position(Column::Name)));
        return names;
    }
};

// Feeds detect_table_format raw bytes: an SQLite header, a good table built by the writer, and
// copies of that table with one byte changed or the file cut. It checks which of the four results
// each input gets.
TEST(TableFormat, TellsSQLiteParadoxAndAnythingElseApart) {
    px::TableLayout layout;
    layout.fields = px::log_fields();
    const std::string paradox = px::make_table(layout, {}).db;
    // The 16-byte SQLite signature with its trailing zero, padded with zeros to 100 bytes; passing
    // the length keeps the embedded zero in the string.
    std::string sqlite("SQLite format 3\0", 16);
    sqlite.resize(100, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        TableFormat format;
    };
    std::string index = paradox;  // a primary index file (.PX) is no table
    // A 1 in byte 4 is taken as an index file (Other), while the case below that writes 0x5A there
    // is reported as a damaged table; the detector tells the two apart by that byte's value.
    index[4] = 1;
    std::string no_fields = paradox;
    // Zeroing byte 0x21 gives the case the list calls "no fields", which is reported as damaged
    // rather than as another format.
    no_fields[0x21] = 0;
    std::string huge_blocks = paradox;
    huge_blocks[5] = 33;
    std::string unknown_version = paradox;  // still a table, reported as of an unknown version
    unknown_version[0x39] = 0x30;
    std::string bad_type = paradox;  // descriptors of types that do not exist
    // Field descriptors start at 0x78 here, two bytes each, type then size. This sets the type
    // byte of the sixth descriptor, and no_size zeroes that descriptor's size byte.
    bad_type[0x78 + 2 * 5] = 0x07;
    std::string no_size = paradox;
    no_size[0x78 + 2 * 5 + 1] = 0;
    std::string v3 = paradox;  // read as version 3, the descriptors would start at 0x58
    // Only the version byte changes, so descriptors are looked for at 0x58 while the writer put
    // them at 0x78. What is found there does not make a table, which counts as damage, not as
    // another format.
    v3[0x39] = 3;
    // The lengths mark the line: a file of 0x57 bytes ends before descriptors could start at 0x58
    // and comes out Other, while one cut at 0x80 has a full fixed header and comes out
    // DamagedParadox.
    for (const Case& c : {Case{"sqlite", sqlite, TableFormat::SQLite}, Case{"paradox", paradox, TableFormat::Paradox},
                          Case{"unknown version", unknown_version, TableFormat::Paradox},
                          Case{"index file", index, TableFormat::Other},
                          // No table the reader takes, but the fixed header shows one:
                          // reported as a damaged Paradox table.
                          Case{"unknown field type", bad_type, TableFormat::DamagedParadox},
                          Case{"field without size", no_size, TableFormat::DamagedParadox},
                          Case{"descriptors not where the version puts them", v3, TableFormat::DamagedParadox},
                          Case{"descriptors cut off", paradox.substr(0, 0x80), TableFormat::DamagedParadox},
                          Case{"no fields", no_fields, TableFormat::DamagedParadox},
                          Case{"64 KiB blocks", huge_blocks, TableFormat::DamagedParadox},
                          Case{"file type byte damaged", [&] { std::string t = paradox; t[4] = 0x5A; return t; }(),
                               TableFormat::DamagedParadox},
                          Case{"short", paradox.substr(0, 0x57), TableFormat::Other}, Case{"empty", "", TableFormat::Other},
                          Case{"text", std::string(200, 'a'), TableFormat::Other},
                          Case{"zeros", std::string(4096, '\0'), TableFormat::Other}}) {
        // The case name is streamed into the failure message, so a failing case names itself.
        EXPECT_EQ(detect_table_format(c.bytes), c.format) << c.name;
    }
}

// Writes the same 300 rows as 98 tables over one file: seven versions, seven block sizes, and
// blocks in and out of chain order. Every read must equal the first.
TEST_F(ParadoxCursorTest, EveryVersionBlockSizeAndChainOrderGivesTheSameRows) {
    std::vector<px::Row> rows;
    for (int i = 0; i < 300; ++i) {
        // The day is i % 28 + 1, zero-padded to two digits. Row 28 gets 2024/01/01 like row 0, and
        // days 01 to 20 hold 11 rows each while days 21 to 28 hold 10.
        rows.push_back(log_row("2024/01/" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1),
                               "12:00:00", std::string("K").append(std::to_string(i)), std::string("row").append(std::to_string(i))));
    }
    std::vector<std::vector<std::string>> reference;
    for (int version : {3, 4, 5, 9, 10, 11, 12}) {
        for (int kb : {1, 2, 3, 4, 8, 16, 32}) {
            for (bool shuffle : {false, true}) {
                SCOPED_TRACE(testing::Message() << "version " << version << ", " << kb << " KiB, shuffled " << shuffle);
                px::TableLayout layout;
                layout.version = version;
                layout.block_kb = kb;
                layout.shuffle_blocks = shuffle;
                layout.fields = px::log_fields(22, 40);
                px::write_table(dir.path().string(), layout, rows);
                auto cursor = open_table_cursor(table);
                auto got = read_all(*cursor);
                ASSERT_EQ(got.size(), rows.size());
                // The reference is the first combination read (version 3, 1 KiB, unshuffled); each
                // later one must match it exactly, order included.
                if (reference.empty()) reference = got;
                EXPECT_EQ(got, reference);
            }
        }
    }
    // Sorted by date; same date and time: by callsign bytes ("K1" < "K10" < "K100").
    EXPECT_EQ(reference[0][0], "2024/01/01");
    // The rows dated 2024/01/01 are i = 0, 28, ..., 280. By bytes "K0" comes first and "K112"
    // second, ahead of "K140" and "K28".
    EXPECT_EQ(reference[0][2], "K0");
    EXPECT_EQ(reference[1][2], "K112");
    // The last date is day 28, the rows with i % 28 == 27.
    EXPECT_EQ(reference.back()[0], "2024/01/28");
}

// Two records per block, with the blocks shuffled. Ties must keep the order the rows were written,
// wherever their blocks land in the file.
TEST_F(ParadoxCursorTest, OrderIsBytesThenFileOrder) {
    px::TableLayout layout;
    layout.fields = px::log_fields();
    layout.block_kb = 8;
    layout.records_per_block = 2;
    layout.shuffle_blocks = true;
    px::write_table(dir.path().string(), layout, {
        log_row("2024/01/02", "10:00:00", "B", "1"),
        log_row("2024/01/02", "09:00:00", "Z", "2"),
        log_row("2023/12/31", "23:00:00", "A", "3"),
        log_row("2024/01/02", "10:00:00", "A", "4"),
        log_row("2024/01/02", "10:00:00", "A", "5"),
        log_row("2024/01/02", "10:00:00", "a", "6"),
        log_row("2024/01/02", "10:00:00", "\xC4", "7"),
        log_row("", "", "", "8"),
        log_row("2024/01/02", "10:00:00", "A", "9"),
    });
    // Row 8's empty date sorts first, then 2023/12/31 (3), then 09:00:00 (2). At 2024/01/02
    // 10:00:00 the callsigns order "A" (4, 5, 9 as written), "B" (1), "a" (6), "\xC4" (7). 0xC4
    // follows 'a', so the bytes compare as unsigned.
    EXPECT_EQ(names_in_order(), (std::vector<std::string>{"8", "3", "2", "4", "5", "9", "1", "6", "7"}));
}

// Bytes in memory that count the reads made of them.
class CountingBytes final : public RandomAccessBytes {
public:
    // bytes_ is declared before inner_, so it is built before inner_ is made from it. reads_
    // refers to the caller's counter, which must outlive this object.
    CountingBytes(std::string bytes, int& reads) : bytes_(std::move(bytes)), inner_(bytes_), reads_(reads) {}
    std::uint64_t size() const override { return inner_.size(); }
    void read(std::uint64_t offset, std::size_t length, std::string& out) const override {
        // Counts calls, not bytes: one large read counts once.
        ++reads_;
        inner_.read(offset, length, out);
    }

private:
    std::string bytes_;
    MemoryBytes inner_;
    int& reads_;
};

// Rows entered in random order (so the backup's order jumps about the file),
// a few with multi-line addresses in the memo file.
std::vector<px::Row> rows_in_random_order(int count) {
    std::vector<px::Row> rows;
    for (int i = 0; i < count; ++i) {
        char date[16];
        // The year is 20 plus i % 30 as two digits, the month i % 12 + 1 and the day i % 28 + 1,
        // so i = 31 gives 2001/08/04. Every row with i % 7 == 0 gets a two-line address joined by
        // CRLF.
        std::snprintf(date, sizeof date, "20%02d/%02d/%02d", i % 30, i % 12 + 1, i % 28 + 1);
        rows.push_back(log_row(date, "12:00:00", "K" + std::to_string(i), "op" + std::to_string(i),
                               i % 7 == 0 ? "street " + std::to_string(i) + "\r\ntown" : ""));
    }
    // The seed is fixed, so every run stores the same order.
    std::shuffle(rows.begin(), rows.end(), std::mt19937(11));
    return rows;
}

TEST(ParadoxCursorReads, RowsStoredInAnotherOrderCostAFewReadsNotOnePerRow) {
    const std::vector<px::Row> rows = rows_in_random_order(3000);
    px::TableLayout layout;
    layout.block_kb = 4;
    // 22 columns, 20-byte alpha fields and a 10-byte memo leader. That makes 21 × 20 + 10 + 10 =
    // 440 bytes a record, the size the window cases in the next test are built on.
    layout.fields = px::log_fields(22, 20, 10);
    const px::Files files = px::make_table(layout, rows);
    int db_reads = 0, mb_reads = 0;
    // Both files are read through counters; "counted" is the name the cursor is given for its
    // table.
    ParadoxCursor cursor(std::make_unique<CountingBytes>(files.db, db_reads),
                         std::make_unique<CountingBytes>(files.mb, mb_reads), "counted");
    // Resetting after construction leaves only the table reads made while stepping through rows.
    // Memo reads keep counting but are not checked.
    db_reads = 0;  // those of the header and the pass that sorts
    int seen = 0;
    std::string last;
    while (cursor.next()) {
        ++seen;
        // Date and callsign joined by a space must not go down from one row to the next.
        std::string key = std::string(cursor.text(0)) + " " + std::string(cursor.text(2));
        EXPECT_LE(last, key);
        last = std::move(key);
    }
    EXPECT_EQ(seen, 3000);
    // The table file is some 200 KiB: the rows' records come in a read or two.
    EXPECT_LE(db_reads, 4);
}

// Reading the same rows with windows from one byte upward must give exactly what the default
// kWindowBytes window gives, with blocks both in and out of chain order.
TEST(ParadoxCursorReads, WindowsOfAnySizeGiveTheSameRows) {
    const std::vector<px::Row> rows = rows_in_random_order(500);
    for (bool shuffle_blocks : {false, true}) {
        px::TableLayout layout;
        layout.block_kb = 2;
        layout.shuffle_blocks = shuffle_blocks;
        layout.fields = px::log_fields(22, 20, 10);
        const px::Files files = px::make_table(layout, rows);
        // A fresh cursor over in-memory copies of both files for each window; the last constructor
        // argument is the window in bytes.
        const auto read_with = [&](std::size_t window_bytes) {
            ParadoxCursor cursor(std::make_unique<MemoryBytes>(files.db), std::make_unique<MemoryBytes>(files.mb),
                                 "windows", window_bytes);
            return read_all(cursor);
        };
        const auto whole = read_with(ParadoxCursor::kWindowBytes);
        ASSERT_EQ(whole.size(), rows.size());
        // One record, a few, a window ending inside the table, and one
        // exactly as large as all records.
        for (std::size_t window : {std::size_t{1}, std::size_t{3 * 440}, std::size_t{64 * 440 + 17}}) {
            SCOPED_TRACE(testing::Message() << "window " << window << ", shuffled blocks " << shuffle_blocks);
            EXPECT_EQ(read_with(window), whole);
        }
    }
}

// Sort columns held as memos may hold any byte, 0 and 1 too: each part
// still sorts by its own bytes before the next part counts.
TEST_F(ParadoxCursorTest, SortPartsWithZeroBytesSortPartByPart) {
    px::TableLayout layout;
    layout.fields = px::log_fields(22, 20);
    // Date and Time become memo columns, so their values may hold bytes 0 and 1.
    layout.fields[0] = {"Date", px::Memo, 20};
    layout.fields[1] = {"Time", px::Memo, 20};
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes; plain "A\0B" would stop at the zero. Row 2 ("A", "Z")
    // comes before row 4 ("A\0", "Y") because the date alone decides. Within "D", times "" (7),
    // "\x01" (8), "\x02" (9) and "A" (6) follow byte order.
    px::write_table(dir.path().string(), layout, {
        log_row("A\0B"s, "C", "", "1"),
        log_row("A", "Z", "", "2"),
        log_row("A\x01", "", "", "3"),
        log_row("A\0"s, "Y", "", "4"),
        log_row("A\0\x01"s, "", "", "5"),
        log_row("D", "A", "", "6"),
        log_row("D", "", "A", "7"),
        log_row("D", "\x01", "", "8"),
        log_row("D", "\x02", "", "9"),
    });
    // Dates "A" < "A\0" < "A\0\1" < "A\0B" < "A\1" < "D"; then the times.
    EXPECT_EQ(names_in_order(), (std::vector<std::string>{"2", "4", "5", "1", "3", "7", "8", "9", "6"}));
}

// Tables of several MiB whose rows are stored in order, against it, in order
// with stragglers, in order only at first, or with long runs of equal keys
// (together or spread out): every row
// comes once, in key order, equal keys in the order stored, whatever the
// window, and whether the rows' windows lie in a few reads of the file or
// all over it.
TEST(ParadoxCursorReads, RowsStoredInAnyMixOfOrdersComeSortedAndEachOnce) {
    // 22 columns of 10-byte alpha fields with a 1-byte memo leader: 21 × 10 + 1 + 10 = 221 bytes a
    // record.
    constexpr int kRows = 30000;  // some 6.6 MiB of 221-byte records
    const auto key_row = [](int key, int id) {
        char date[16];
        // 336 = 12 × 28 keys per year and 28 per month, so dates rise strictly with the key; key
        // 337 gives 2001/01/02. The callsign is K plus key % 7.
        std::snprintf(date, sizeof date, "%04d/%02d/%02d", 2000 + key / 336, key / 28 % 12 + 1, key % 28 + 1);
        return log_row(date, "12:00:00", "K" + std::to_string(key % 7), std::to_string(id));
    };
    struct Case {
        const char* name;
        std::vector<int> keys;  // in the order stored
    };
    std::vector<Case> cases;
    std::vector<int> keys(kRows);
    for (int i = 0; i < kRows; ++i) keys[i] = i;
    cases.push_back({"in order", keys});
    cases.push_back({"reversed", std::vector<int>(keys.rbegin(), keys.rend())});
    std::vector<int> late;
    // Every key with k % 97 == 5 moves to the end, so most rows are in order and about one in 97
    // comes late.
    for (int k : keys) if (k % 97 != 5) late.push_back(k);
    for (int k : keys) if (k % 97 == 5) late.push_back(k);
    cases.push_back({"every 97th entered late", late});
    // The first windows lie in a read or two, the later ones all over the file.
    std::vector<int> first_fifth = keys;
    // The first kRows / 5 = 6000 keys stay in order; the rest are shuffled.
    std::shuffle(first_fifth.begin() + kRows / 5, first_fifth.end(), std::mt19937(5));
    cases.push_back({"in order for a fifth, then shuffled", first_fifth});
    std::vector<int> ties;
    // Keys 0, 7, ..., 203 repeat every 30 rows, so each key's 1000 rows are spread evenly through
    // the file. Multiples of 7 keep key % 7, and so the callsign, at K0 for all of them.
    for (int k : keys) ties.push_back(k % 30 * 7);  // 1000 rows share each key
    cases.push_back({"equal keys", ties});
    std::vector<int> ties_shuffled = keys;
    std::shuffle(ties_shuffled.begin(), ties_shuffled.end(), std::mt19937(9));
    // After shuffling 0 to 29999, k / 1000 * 7 gives the same 30 keys, 1000 rows each, now at
    // random places in the file.
    for (int& k : ties_shuffled) k = k / 1000 * 7;
    cases.push_back({"equal keys stored apart", ties_shuffled});

    for (const Case& c : cases) {
        std::vector<px::Row> rows;
        for (int i = 0; i < kRows; ++i) rows.push_back(key_row(c.keys[static_cast<std::size_t>(i)], i));
        std::vector<int> expected(kRows);
        for (int i = 0; i < kRows; ++i) expected[static_cast<std::size_t>(i)] = i;
        // The expected order is the row indices stably sorted on the date, time and callsign
        // strings, so equal keys keep the order stored.
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
            const px::Row& x = rows[static_cast<std::size_t>(a)];
            const px::Row& y = rows[static_cast<std::size_t>(b)];
            return std::tie(x[0], x[1], x[2]) < std::tie(y[0], y[1], y[2]);
        });
        for (bool shuffle_blocks : {false, true}) {
            px::TableLayout layout;
            layout.block_kb = 4;
            layout.shuffle_blocks = shuffle_blocks;
            layout.fields = px::log_fields(22, 10, 1);
            const px::Files files = px::make_table(layout, rows);
            // 30000 × 221 = 6,630,000 bytes, above 6 << 20 = 6,291,456, so the size test holds
            // only if the records are really laid out at 221 bytes.
            ASSERT_GT(files.db.size(), std::size_t{6} << 20);
            // The default window, a window of exactly 1000 records, and one of 3001 records plus
            // five bytes.
            for (std::size_t window : {ParadoxCursor::kWindowBytes, std::size_t{1000 * 221}, std::size_t{3001 * 221 + 5}}) {
                SCOPED_TRACE(testing::Message() << c.name << ", shuffled blocks " << shuffle_blocks << ", window " << window);
                ParadoxCursor cursor(std::make_unique<MemoryBytes>(files.db), std::make_unique<MemoryBytes>(files.mb),
                                     "mixed", window);
                std::vector<int> got;
                while (cursor.next()) got.push_back(std::stoi(std::string(cursor.text(position(Column::Name)))));
                ASSERT_EQ(got.size(), expected.size());
                // Name holds each row's stored index, so equality checks that every row comes once
                // and that ties keep their stored order.
                EXPECT_EQ(got, expected);
            }
        }
    }
}

TEST_F(ParadoxCursorTest, MemosOfEverySize) {
    // In the record's leader, in shared memo blocks (up to 2 KiB), in blocks
    // of their own; at each boundary.
    std::vector<std::size_t> sizes = {0, 1, 2, 9, 10, 11, 15, 16, 17, 31, 32, 33, 100, 255, 256, 1000,
                                      2031, 2032, 2047, 2048, 2049, 4086, 4087, 4088, 4096, 8183, 8184, 70000};
    // Each memo size is tried with a leader of 1, 10 and 40 bytes.
    for (int leader : {1, 10, 40}) {
        SCOPED_TRACE(leader);
        std::vector<px::Row> rows;
        std::vector<std::string> memos;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            std::string memo;
            // The letters cycle from a start that depends on i, so neighbouring memos differ.
            // Sizes above 3 get a CRLF in the middle, which must come back unchanged.
            for (std::size_t j = 0; j < sizes[i]; ++j) memo += static_cast<char>('a' + (i * 7 + j) % 26);
            if (sizes[i] > 3) memo[sizes[i] / 2] = '\r', memo[sizes[i] / 2 + 1] = '\n';
            memos.push_back(memo);
            char date[16];
            // Day i + 1 makes the read order equal the written order, so the i-th row carries
            // memos[i]. The 28 sizes use days 01 to 28.
            std::snprintf(date, sizeof date, "2024/01/%02zu", i + 1);
            rows.push_back(log_row(date, "00:00:00", "X", "", memo));
        }
        px::TableLayout layout;
        layout.fields = px::log_fields(22, 20, leader);
        px::write_table(dir.path().string(), layout, rows);
        ParadoxCursor cursor(table);
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            ASSERT_TRUE(cursor.next());
            EXPECT_EQ(cursor.text(position(Column::Address)), memos[i]) << "memo of " << sizes[i] << " bytes";
        }
        // No row beyond the 28 written.
        EXPECT_FALSE(cursor.next());
    }
}

TEST_F(ParadoxCursorTest, ManyShortMemosFillSeveralSharedBlocks) {
    std::vector<px::Row> rows;
    for (int i = 0; i < 500; ++i) {
        // Callsigns C1000 to C1499 all have four digits, so byte order equals written order and
        // row i read matches rows[i]. Memo lengths run from 2 to 301 bytes.
        rows.push_back(log_row("2024/02/01", "00:00:00", std::string("C").append(std::to_string(1000 + i)), "",
                               std::string(static_cast<std::size_t>(2 + i % 300), static_cast<char>('A' + i % 26))));
    }
    px::TableLayout layout;
    layout.fields = px::log_fields();
    px::write_table(dir.path().string(), layout, rows);
    ParadoxCursor cursor(table);
    int i = 0;
    while (cursor.next()) {
        EXPECT_EQ(cursor.text(position(Column::Address)), rows[static_cast<std::size_t>(i)][17]);
        ++i;
    }
    EXPECT_EQ(i, 500);
}

TEST_F(ParadoxCursorTest, DosCodePagesBecomeWindows1252AndOthersStayAsStored) {
    struct Case {
        int code_page;
        std::string stored;
        std::string text;
    };
    // Code pages 437 and 850 are converted to Windows-1252 in both the alpha Name and the memo
    // Address; 1252 and 0 pass through as stored. In the 437 case the last stored byte is expected
    // to come out as '?'.
    for (const Case& c : {Case{437, "J\x94rg \x81\x9A \xC9", "J\xF6rg \xFC\xDC ?"},
                          Case{850, "J\x94rg \x9D \xB5", "J\xF6rg \xD8 \xC1"},
                          Case{1252, "J\xF6rg \x80", "J\xF6rg \x80"},
                          Case{0, "J\xF6rg", "J\xF6rg"}}) {
        SCOPED_TRACE(c.code_page);
        px::TableLayout layout;
        layout.code_page = c.code_page;
        layout.fields = px::log_fields();
        px::write_table(dir.path().string(), layout, {log_row("2024/01/01", "00:00:00", "X", c.stored, c.stored)});
        ParadoxCursor cursor(table);
        ASSERT_TRUE(cursor.next());
        EXPECT_EQ(cursor.text(position(Column::Name)), c.text);
        EXPECT_EQ(cursor.text(position(Column::Address)), c.text);
    }
}

TEST_F(ParadoxCursorTest, TypedColumnsReadAsTheLogsTextForms) {
    px::TableLayout layout;
    layout.fields = px::log_fields();
    layout.fields[0] = {"Date", px::Date};
    layout.fields[1] = {"Time", px::Time};
    layout.fields[3] = {"Frequency", px::Number};
    layout.fields[6] = {"DXCC", px::Short};
    layout.fields[7] = {"His_RST", px::Long};
    layout.fields[8] = {"My_RST", px::AutoInc};
    layout.fields[14] = {"QSL_S", px::Logical};
    layout.fields[15] = {"QSL_R", px::Bcd, 2};
    layout.fields[16] = {"Remarks", px::Currency};
    layout.fields[18] = {"NetName", px::Timestamp};
    layout.fields[20] = {"QSLInfo", px::FmtMemo, 11};
    // Values come from the writer's encoders. Remarks, a Currency column, is given the same
    // encoding as Number.
    px::Row first = log_row(px::date(2024, 3, 1), px::time(14, 30, 0), "W1AW");
    first[3] = px::number(14.074);
    first[6] = px::integer(291, 2);
    first[7] = px::integer(599, 4);
    first[8] = px::integer(7, 4);
    first[14] = px::logical(true);
    first[15] = px::bcd("12.5", 2);
    first[16] = px::number(-3.25);
    first[18] = px::timestamp(1999, 12, 31, 23, 59, 59);
    first[20] = "formatted";
    px::Row blank(22);
    for (std::size_t i = 0; i < 22; ++i) {
        // Zero-filled values at each column's stored width: 8 bytes for Number, Currency and
        // Timestamp, 2 for Short, 1 for Logical, 17 for the Bcd column, and 4 for Date, Time, Long
        // and AutoInc.
        const std::size_t len = i == 3 || i == 16 || i == 18 ? 8 : i == 6 ? 2 : i == 14 ? 1 : i == 15 ? 17 : 4;
        // Alpha and memo columns, the FmtMemo at 20 among them, stay empty strings.
        if (i == 2 || i == 9 || i == 17 || i == 20 || (i > 8 && i < 14) || i == 19 || i == 21 || (i >= 4 && i <= 5)) continue;
        blank[i] = std::string(len, '\0');
    }
    // "ZZ" sorts after "W1AW", so this row coming first shows that the blank date sorts before
    // 2024/03/01.
    blank[2] = "ZZ";
    px::write_table(dir.path().string(), layout, {blank, first});
    ParadoxCursor cursor(table);
    auto rows = read_all(cursor);
    ASSERT_EQ(rows.size(), 2u);
    // Blank values read as empty text and sort first.
    EXPECT_EQ(rows[0][2], "ZZ");
    // Each blank typed column and the empty FmtMemo read as "".
    for (int p : {0, 1, 3, 6, 7, 8, 14, 15, 16, 18, 20}) EXPECT_EQ(rows[0][static_cast<std::size_t>(p)], "") << p;
    const std::vector<std::pair<int, std::string>> expect = {
        {0, "2024/03/01"}, {1, "14:30:00"}, {2, "W1AW"}, {3, "14.074"}, {6, "291"}, {7, "599"}, {8, "7"},
        {14, "True"}, {15, "12.5"}, {16, "-3.25"}, {18, "1999/12/31 23:59:59"}, {20, "formatted"}};
    for (const auto& [p, text] : expect) EXPECT_EQ(rows[1][static_cast<std::size_t>(p)], text) << p;
}

TEST_F(ParadoxCursorTest, TimestampDateAndTimeColumnsShowTheirOwnPart) {
    px::TableLayout layout;
    layout.fields = px::log_fields(17);
    layout.fields[0] = {"Date", px::Timestamp};
    layout.fields[1] = {"Time", px::Timestamp};
    px::Row row(17);
    // The same timestamp goes into both columns, so each column must show only its own half.
    row[0] = row[1] = px::timestamp(2021, 6, 5, 4, 3, 2);
    row[2] = "X";
    px::write_table(dir.path().string(), layout, {row});
    ParadoxCursor cursor(table);
    ASSERT_TRUE(cursor.next());
    EXPECT_EQ(cursor.text(0), "2021/06/05");
    EXPECT_EQ(cursor.text(1), "04:03:02");
}

TEST_F(ParadoxCursorTest, ColumnsAreFoundByNameInAnyOrderAndLetterCase) {
    px::TableLayout layout;
    layout.fields = px::log_fields();
    // Column order is reversed and every name uppercased, and the row is reversed to match, so
    // each value stays under its own name.
    std::reverse(layout.fields.begin(), layout.fields.end());
    for (auto& f : layout.fields) {
        for (char& ch : f.name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    px::Row row = log_row("2024/01/01", "01:02:03", "N0CALL", "Ann", "Main St");
    std::reverse(row.begin(), row.end());
    px::write_table(dir.path().string(), layout, {row});
    ParadoxCursor cursor(table);
    ASSERT_TRUE(cursor.next());
    // position() must find each column by name, in any place and letter case.
    EXPECT_EQ(cursor.text(position(Column::Date)), "2024/01/01");
    EXPECT_EQ(cursor.text(position(Column::Callsign)), "N0CALL");
    EXPECT_EQ(cursor.text(position(Column::Name)), "Ann");
    EXPECT_EQ(cursor.text(position(Column::Address)), "Main St");
}

TEST_F(ParadoxCursorTest, LayoutsCountColumnsAsSQLiteDoes) {
    // column_count must equal the number of fields, from 17 up to 24.
    for (int columns : {17, 18, 22, 24}) {
        SCOPED_TRACE(columns);
        px::TableLayout layout;
        layout.fields = px::log_fields(columns);
        px::Row row(static_cast<std::size_t>(columns));
        row[2] = "X";
        if (columns > 22) row[23] = "extra";
        px::write_table(dir.path().string(), layout, {row});
        ParadoxCursor cursor(table);
        EXPECT_EQ(cursor.column_count(), columns);
        // Before the first next(), the last position reads as "" instead of failing.
        EXPECT_EQ(cursor.text(columns - 1), "") << "before the first row";
        ASSERT_TRUE(cursor.next());
        if (columns > 22) {
            // Position 23 exists only in the 24-column layout.
            EXPECT_EQ(cursor.text(23), "extra");
        }
        test::expect_position_past_the_end_refused(cursor, columns);
    }
}

TEST_F(ParadoxCursorTest, MissingColumnsAreNamed) {
    px::TableLayout layout;
    layout.fields = px::log_fields();
    // Renaming the last field leaves position 21, named QSLMessage in the message, without a
    // column, while position 20 still reads.
    layout.fields[21].name = "Notes";
    px::write_table(dir.path().string(), layout, {log_row("2024/01/01", "", "X")});
    {
        ParadoxCursor cursor(table);
        ASSERT_TRUE(cursor.next());
        EXPECT_EQ(cursor.text(20), "");
        try {
            (void)cursor.text(21);
            ADD_FAILURE();
        } catch (const EListError& e) {
            // rfind(prefix, 0) == 0 is a starts-with test: the message opens with the index, then
            // lists the missing columns.
            EXPECT_EQ(std::string(e.what()).rfind("List index out of bounds (21). Columns missing from the contact table: ", 0),
                      0u);
            EXPECT_NE(std::string(e.what()).find("table: QSLMessage. "), std::string::npos) << e.what();
        }
    }
    // A sort column missing too: the table still opens, and the positions it
    // lacks fail by name.
    layout.fields[2].name = "Call";
    // With Callsign renamed too, the table still opens, and reading position 2 lists both missing
    // names.
    px::write_table(dir.path().string(), layout, {log_row("2024/01/01", "", "X")});
    ParadoxCursor cursor(table);
    ASSERT_TRUE(cursor.next());
    try {
        (void)cursor.text(2);
        ADD_FAILURE();
    } catch (const EListError& e) {
        EXPECT_NE(std::string(e.what()).find("table: Callsign, QSLMessage. "), std::string::npos) << e.what();
    }
    // None of the log's names: nothing to sort by.
    for (px::FieldDef& f : layout.fields) f.name = "F" + f.name;
    // With every name prefixed by F, the constructor itself throws EDatabaseError naming Date.
    px::write_table(dir.path().string(), layout, {log_row("2024/01/01", "", "X")});
    try {
        ParadoxCursor none(table);
        ADD_FAILURE();
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("Field 'Date' not found"), std::string::npos) << e.what();
    }
}

TEST_F(ParadoxCursorTest, EmptyTable) {
    px::TableLayout layout;
    layout.fields = px::log_fields();
    px::write_table(dir.path().string(), layout, {});
    ParadoxCursor cursor(table);
    // With no rows, text(0) gives "" and next() returns false at once.
    EXPECT_EQ(cursor.text(0), "");
    EXPECT_FALSE(cursor.next());
}

// Damage done to a good table, and the words the error must contain.
struct Damage {
    const char* name;
    // apply gets the table bytes, the memo bytes and the directory. It runs on the bytes before
    // they are written and again afterwards, so a case can change either the strings or the files
    // on disk.
    std::function<void(std::string& db, std::string& mb, test::TempDir& dir)> apply;
    const char* expected;
};

// Writes v little-endian at b[at] and b[at + 1]; only the low 16 bits are kept.
void put16(std::string& b, std::size_t at, unsigned v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

TEST_F(ParadoxCursorTest, DamagedTablesAreReportedByName) {
    px::TableLayout layout;
    layout.fields = px::log_fields();  // Alpha 60, Address a memo with a 1-byte leader
    layout.block_kb = 8;
    layout.records_per_block = 3;
    std::vector<px::Row> rows;
    for (int i = 0; i < 10; ++i) rows.push_back(log_row("2024/01/01", "", std::string("C").append(std::to_string(i)), "", std::string(static_cast<std::size_t>(50 * i), 'm')));
    rows.push_back(log_row("2024/01/01", "", "LONG", "", std::string(5000, 'L')));
    const px::Files good = px::make_table(layout, rows);
    // kHeaderSize is where the first data block starts; the blocks follow at bs = 8192 bytes
    // because block_kb is 8.
    const std::size_t block = px::kHeaderSize;  // the first data block
    const std::size_t bs = 8192;
    // 21 alpha fields of 60 bytes, plus the Address memo's 1-byte leader and 10 more bytes: 1271
    // bytes a record.
    const std::size_t rs = 21 * 60 + 11;
    // The memo pointer and length of the first and second record's Address.
    const std::size_t memo1 = block + 6 + 17 * 60 + 1;
    // memo1 lies past the 6-byte block header, the 17 alpha fields before Address and the 1-byte
    // leader, at block + 1027. memo2 is the same place one record later, in row 1, whose memo
    // holds 50 bytes; row 0's memo is empty.
    const std::size_t memo2 = memo1 + rs;
    // Eleven rows at three per block fill four blocks. A block's first two bytes link to the next
    // block. Bytes 4 and 5 hold a size that must fall on a record boundary: 0x7000 / 1271 × 1271 =
    // 27962 is whole records but larger than a block, and 7 is not. Header byte 6 holds the row
    // count.
    const std::vector<Damage> cases = {
        {"chain loops", [&](auto& db, auto&, auto&) { put16(db, block + 2 * bs, 1); }, "loops back to block 1"},
        {"chain to itself", [&](auto& db, auto&, auto&) { put16(db, block, 1); }, "loops back to block 1"},
        {"block outside the file", [&](auto& db, auto&, auto&) { put16(db, block, 40000); }, "data block 40000 lies outside the file"},
        {"first block outside", [&](auto& db, auto&, auto&) { put16(db, 0x0E, 999); }, "lies outside the file"},
        {"block overfull", [&](auto& db, auto&, auto&) { put16(db, block + 4, 0x7000 / rs * rs); }, "more records than fit"},
        {"half record", [&](auto& db, auto&, auto&) { put16(db, block + 4, 7); }, "middle of a record"},
        {"row count", [&](auto& db, auto&, auto&) { db[6] = 50; }, "header counts 50 rows but the data blocks hold 11"},
        {"truncated", [&](auto& db, auto&, auto&) { db.resize(db.size() - bs - 100); }, "lies outside the file"},
        {"header cut", [&](auto& db, auto&, auto&) { db.resize(0x300); }, "header is longer than the file"},
        {"record size", [&](auto& db, auto&, auto&) { put16(db, 0, 100); }, "a record has 100"},
        {"field names", [&](auto& db, auto&, auto&) { std::fill(db.begin() + 0x200, db.begin() + px::kHeaderSize, 'x'); }, "field names run past the header"},
        {"unknown version", [&](auto& db, auto&, auto&) { db[0x39] = 13; }, "unknown version"},
        {"version zero", [&](auto& db, auto&, auto&) { db[0x39] = 0; }, "unknown version"},
        {"encrypted", [&](auto& db, auto&, auto&) { db[0x5C] = 1; }, "password-protected"},
        {"memo file missing", [&](auto&, auto&, auto& d) { std::filesystem::remove(d.file("Contacts.MB")); }, "memo file (.MB) that belongs to this Paradox table is missing"},
        {"memo file empty", [&](auto&, auto& mb, auto&) { mb.clear(); }, "memo file (.MB) is cut short"},
        {"memo file foreign", [&](auto&, auto& mb, auto&) { mb[0] = 'x'; }, "does not start with a memo header"},
        {"memo file truncated", [&](auto&, auto& mb, auto&) { mb.resize(4096 + 100); }, "memo"},
        {"memo pointer outside", [&](auto& db, auto&, auto&) { put16(db, memo2 + 2, 0x7FFF); }, "points outside the memo file"},
        {"memo slot", [&](auto& db, auto&, auto&) { db[memo2] = 0x50; }, "memo slot that does not exist"},
        {"memo kind", [&](auto& db, auto&, auto&) { db[memo2] = '\xFF'; }, "memo block of the wrong kind"},
        {"memo length", [&](auto& db, auto&, auto&) { db[memo2 + 4] = 99; }, "length that differs"},
        {"memo in leader too long", [&](auto& db, auto&, auto&) { db[memo1 + 4] = 5; }, "no place in the memo file"},
    };
    // Each case starts from fresh copies of both files and a fresh directory.
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        std::string db = good.db, mb = good.mb;
        test::TempDir d{"pxdamage"};
        c.apply(db, mb, d);
        test::write_file(d.file("Contacts.DB"), db);
        test::write_file(d.file("Contacts.MB"), mb);
        c.apply(db, mb, d);  // again, for damage that acts on the files
        try {
            // open_table_cursor picks the reader. Every column of every row is read, since some
            // damage shows only when a memo is fetched.
            auto cursor = open_table_cursor(d.file("Contacts.DB"));
            while (cursor->next()) {
                for (int p = 0; p < cursor->column_count(); ++p) (void)cursor->text(p);
            }
            ADD_FAILURE() << "read without complaint";
        } catch (const Error& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find(c.expected), std::string::npos) << msg;
            // The message must also carry the table's path.
            EXPECT_NE(msg.find(d.file("Contacts.DB")), std::string::npos) << msg;
        }
    }
}

TEST_F(ParadoxCursorTest, MemoFileIsFoundInAnyLetterCase) {
    px::TableLayout layout;
    layout.fields = px::log_fields();
    px::write_table(dir.path().string(), layout, {log_row("2024/01/01", "", "X", "", std::string(300, 'a'))});
    // The .MB name now differs from the table's only in letter case, and the 300-byte memo must
    // still be found.
    std::filesystem::rename(dir.file("Contacts.MB"), dir.file("contacts.mb"));
    ParadoxCursor cursor(table);
    ASSERT_TRUE(cursor.next());
    EXPECT_EQ(cursor.text(position(Column::Address)), std::string(300, 'a'));
}

// Random damage: flipped bytes, cut files, bytes set to every value, in
// the header, the data blocks and the memo file. Reading must end in a row
// or in one of our errors; a crash, a hang or a foreign exception fails.
TEST_F(ParadoxCursorTest, RandomlyDamagedTablesNeverCrashOrHang) {
    px::TableLayout layout;
    layout.fields = px::log_fields();
    layout.fields[0] = {"Date", px::Date};
    layout.fields[1] = {"Time", px::Time};
    layout.fields[3] = {"Frequency", px::Number};
    layout.block_kb = 8;
    layout.records_per_block = 4;
    // Shuffled blocks of four records and typed Date, Time and Number columns, so the damage also
    // reaches the typed decoding and the chain walk.
    layout.shuffle_blocks = true;
    std::vector<px::Row> rows;
    for (int i = 0; i < 40; ++i) {
        px::Row r = log_row(px::date(2020 + i % 3, 1 + i % 12, 1 + i % 28), px::time(i % 24, i, 0), std::string("C").append(std::to_string(i)), "n",
                            std::string(static_cast<std::size_t>(i * 97 % 3000), 'x'));
        r[3] = px::number(i * 0.5);
        rows.push_back(r);
    }
    const px::Files good = px::make_table(layout, rows);
    // The seed is fixed, so every run tries the same 3000 damaged tables.
    std::mt19937 rng(20261214);
    int errors = 0, completed = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string db = good.db, mb = good.mb;
        // Every fourth round damages the memo file; the other rounds damage the table file.
        std::string& target = (round % 4 == 3) ? mb : db;
        const int kind = static_cast<int>(rng() % 4);
        if (kind == 0) {
            // kind 0 cuts the file to a random length, from empty up to its full size.
            target.resize(rng() % (target.size() + 1));
        } else {
            const int flips = 1 + static_cast<int>(rng() % 8);
            for (int f = 0; f < flips && !target.empty(); ++f) {
                // Bias towards the header and block headers, where the numbers are.
                std::size_t at = rng() % target.size();
                if (kind == 1) at = rng() % std::min<std::size_t>(target.size(), 0x120);
                // kind 2 hits one of the first 8 bytes of one of the first ten 8 KiB blocks, and
                // kind 3 any byte. Positions past the end are skipped.
                if (kind == 2) at = px::kHeaderSize + (rng() % 10) * 8192 + rng() % 8;
                if (at >= target.size()) continue;
                target[at] = static_cast<char>(rng() % 256);
            }
        }
        try {
            // Only Error is caught; any other exception leaves the test and fails it.
            ParadoxCursor cursor(std::make_unique<MemoryBytes>(db), std::make_unique<MemoryBytes>(mb), "damaged");
            while (cursor.next()) {
                for (int p = 0; p < cursor.column_count(); ++p) (void)cursor.text(p);
            }
            ++completed;
        } catch (const Error&) {
            ++errors;
        }
    }
    // Both outcomes occur, so the damage reaches the checks and misses them.
    EXPECT_GT(errors, 100);
    EXPECT_GT(completed, 100);
}

}  // namespace
}  // namespace qso
