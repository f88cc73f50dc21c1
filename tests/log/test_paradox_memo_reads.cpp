// The Paradox reader's memo values read ahead a stretch of rows at a time,
// sorted by their place in the memo file: whatever the row order, the memo
// sizes, the window and the read-ahead size, every value comes back as
// stored, values that share a block, lie side by side or end the file
// included; a damaged memo reference is reported at its own row with the
// same message as without reading ahead; and the reads of the memo file
// stay few however the rows are stored.
#include "log/paradox_cursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "common/errors.h"
#include "tests/support/paradox_writer.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso {
namespace {

namespace px = test::px;

constexpr int kAddress = 17;

// Row `i` of a table: a key that sorts by i, and `memo` as its Address.
px::Row row_with_memo(int i, std::string memo) {
    px::Row row(22);
    char date[32];
    std::snprintf(date, sizeof date, "%04d/%02d/%02d", 1990 + i / 336, i / 28 % 12 + 1, i % 28 + 1);
    row[0] = date;
    row[1] = "12:00:00";
    row[2] = "K" + std::to_string(i);
    row[kAddress] = std::move(memo);
    return row;
}

// A memo of `size` bytes of every value (0 and line breaks too), ending in a
// byte other than 0 and blank, so that the file's last value ends at its
// last non-zero byte.
std::string random_memo(std::mt19937& rng, std::size_t size) {
    std::string memo(size, '\0');
    for (char& c : memo) c = static_cast<char>(rng() % 256);
    if (size > 0) memo.back() = static_cast<char>('a' + rng() % 26);
    return memo;
}

// The Address of every row, in the order the cursor shows them.
std::vector<std::string> addresses(ParadoxCursor& cursor) {
    std::vector<std::string> out;
    while (cursor.next()) out.emplace_back(cursor.text(kAddress));
    return out;
}

// The memos of rows 0, 1, 2 ... in that order: the order the cursor shows.
std::vector<std::string> memos_in_key_order(const std::vector<px::Row>& rows_by_key) {
    std::vector<std::string> out;
    for (const px::Row& r : rows_by_key) out.push_back(r[kAddress]);
    return out;
}

ParadoxCursor cursor_over(const px::Files& files, std::size_t window_bytes, std::size_t memo_bytes) {
    return ParadoxCursor(std::make_unique<MemoryBytes>(files.db), std::make_unique<MemoryBytes>(files.mb), "memos",
                         window_bytes, memo_bytes);
}

// How the rows are stored and read.
struct Shape {
    const char* name;
    unsigned seed;
    int leader;         // bytes of each memo kept in the record
    int block_kb;
    bool shuffle_blocks;
    std::size_t window_bytes;
    std::size_t memo_bytes;  // read ahead at a time; 0 reads nothing ahead
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

class MemoValues : public ::testing::TestWithParam<Shape> {};

// Random memo sizes from 0 to 10 KB (in the record, in shared blocks, in
// blocks of their own), rows entered in random order.
TEST_P(MemoValues, ComeBackAsStoredWhateverTheOrderAndSizes) {
    const Shape& s = GetParam();
    std::mt19937 rng(s.seed);
    std::vector<px::Row> by_key;
    for (int i = 0; i < 700; ++i) {
        const std::size_t size = rng() % 4 == 0 ? 0 : rng() % 10241;
        by_key.push_back(row_with_memo(i, random_memo(rng, size)));
    }
    std::vector<px::Row> entered = by_key;
    std::shuffle(entered.begin(), entered.end(), rng);
    px::TableLayout layout;
    layout.block_kb = s.block_kb;
    layout.shuffle_blocks = s.shuffle_blocks;
    layout.fields = px::log_fields(22, 20, s.leader);
    const px::Files files = px::make_table(layout, entered);

    ParadoxCursor in_memory = cursor_over(files, s.window_bytes, s.memo_bytes);
    EXPECT_EQ(addresses(in_memory), memos_in_key_order(by_key));

    // The same from files, whose small reads go through the page cache.
    test::TempDir dir("memo-reads");
    px::write_table(dir.path().string(), layout, entered);
    ParadoxCursor from_files(std::make_unique<FileBytes>(dir.file("Contacts.DB")),
                             std::make_unique<FileBytes>(dir.file("Contacts.MB")), "memos", s.window_bytes,
                             s.memo_bytes);
    EXPECT_EQ(addresses(from_files), memos_in_key_order(by_key));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, MemoValues,
    ::testing::Values(Shape{"defaults", 1, 1, 4, false, ParadoxCursor::kWindowBytes, ParadoxCursor::kMemoAheadBytes},
                      Shape{"nothing_read_ahead", 2, 1, 4, true, ParadoxCursor::kWindowBytes, 0},
                      // Each row's memos alone, and a single byte, smaller than any value.
                      Shape{"a_byte_ahead", 3, 1, 2, false, ParadoxCursor::kWindowBytes, 1},
                      Shape{"a_block_ahead", 4, 10, 2, true, ParadoxCursor::kWindowBytes, 4096},
                      Shape{"a_few_values_ahead", 5, 1, 8, true, ParadoxCursor::kWindowBytes, 20000},
                      Shape{"small_windows", 6, 40, 4, true, 50 * 500, 64 << 10},
                      Shape{"one_record_windows", 7, 1, 1, false, 1, 1 << 20},
                      Shape{"windows_and_ahead_of_a_few_rows", 8, 1, 4, true, 7 * 500, 3 * 4096 + 100}),
    [](const auto& info) { return std::string(info.param.name); });

// Tables written by pxlib, a Paradox writer independent of ours.
TEST(MemoValues, OfTablesWrittenByPxlibComeBackAsStored) {
#ifndef QSO_MAKE_PXLIB_TABLE
    GTEST_SKIP() << "pxlib-dev is not installed (scripts/install-deps.sh installs it)";
#else
    std::mt19937 rng(20261215);
    std::vector<px::Row> by_key;
    for (int i = 0; i < 400; ++i) {
        std::string memo(rng() % 3 == 0 ? 0 : rng() % 10241, 'x');
        for (char& c : memo) c = static_cast<char>(1 + rng() % 255);  // pxlib ends its text at a 0 byte
        by_key.push_back(row_with_memo(i, memo));
    }
    std::vector<px::Row> entered = by_key;
    std::shuffle(entered.begin(), entered.end(), rng);
    std::string input;
    const auto put32 = [&](std::size_t v) {
        for (int i = 0; i < 4; ++i) input += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put32(entered.size());
    for (const px::Row& r : entered) {
        for (const std::string& v : r) {
            put32(v.size());
            input += v;
        }
    }
    test::TempDir dir("memo-pxlib");
    test::write_file(dir.file("rows.bin"), input);
    test::RunOptions options;
    options.args = {dir.file("rows.bin"), dir.path().string()};
    const test::RunResult made = test::run(QSO_MAKE_PXLIB_TABLE, options);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    for (const std::size_t memo_bytes : {std::size_t{0}, std::size_t{1}, std::size_t{9000}, ParadoxCursor::kMemoAheadBytes}) {
        SCOPED_TRACE(memo_bytes);
        ParadoxCursor cursor(std::make_unique<FileBytes>(dir.file("Contacts.DB")),
                             std::make_unique<FileBytes>(dir.file("Contacts.MB")), "pxlib",
                             ParadoxCursor::kWindowBytes, memo_bytes);
        EXPECT_EQ(addresses(cursor), memos_in_key_order(by_key));
    }
#endif
}

// Values that share a memo block, values in blocks side by side, and a
// last value that ends the file with not a byte after it (in a block of its
// own, and in a shared block), for read-ahead sizes that split them apart
// and that take them all.
TEST(MemoValues, SharedAdjacentAndAtTheFileEnd) {
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes;  // in the order the rows are entered
    };
    const std::vector<Case> cases = {
        {"one shared block", {5, 17, 100, 33, 250, 16, 64}},
        {"several shared blocks", std::vector<std::size_t>(90, 200)},
        {"blocks of their own side by side", {3000, 4087, 4088, 9000, 2048, 2500}},
        {"a block of its own ends the file", {40, 300, 2600}},
        {"a shared block ends the file", {2600, 5000, 40, 300}},
    };
    for (const Case& c : cases) {
        std::mt19937 rng(static_cast<unsigned>(c.sizes.size()));
        std::vector<px::Row> entered;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            // Entered in reverse key order, so the rows are shown last value first.
            entered.push_back(row_with_memo(static_cast<int>(c.sizes.size() - 1 - i), random_memo(rng, c.sizes[i])));
        }
        px::TableLayout layout;
        layout.fields = px::log_fields();
        px::Files files = px::make_table(layout, entered);
        // The memo file cut right after the last value's last byte.
        files.mb.resize(files.mb.find_last_not_of('\0') + 1);
        std::vector<std::string> expected;
        for (auto r = entered.rbegin(); r != entered.rend(); ++r) expected.push_back((*r)[kAddress]);
        for (const std::size_t memo_bytes : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{4100},
                                             std::size_t{3 * 4096}, ParadoxCursor::kMemoAheadBytes}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << memo_bytes << " bytes ahead");
            ParadoxCursor cursor = cursor_over(files, ParadoxCursor::kWindowBytes, memo_bytes);
            EXPECT_EQ(addresses(cursor), expected);
        }
    }
}

// What a run over every row gives: the values read, then the message of
// the error that ended it ("" when none did).
struct Outcome {
    std::vector<std::string> values;
    std::string error;
    bool operator==(const Outcome&) const = default;
};

Outcome read_until_error(ParadoxCursor cursor) {
    Outcome out;
    try {
        while (cursor.next()) out.values.emplace_back(cursor.text(kAddress));
    } catch (const Error& e) {
        out.error = e.what();
    }
    return out;
}

void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A damaged memo reference in the middle of the rows: the rows before it
// come out, and it is reported with the words it always was, whatever is
// read ahead.
TEST(MemoValues, DamagedReferencesAreReportedAtTheirRowAsWithoutReadingAhead) {
    std::mt19937 rng(99);
    std::vector<px::Row> entered;
    for (int i = 0; i < 60; ++i) entered.push_back(row_with_memo(i, random_memo(rng, i % 3 == 0 ? 3000 : 100 + rng() % 900)));
    std::shuffle(entered.begin(), entered.end(), rng);
    px::TableLayout layout;
    layout.fields = px::log_fields();  // Alpha 60, Address a memo with a 1-byte leader
    layout.block_kb = 32;
    const px::Files good = px::make_table(layout, entered);
    const std::size_t record_size = 21 * 60 + 11;
    const std::size_t per_block = (32 * 1024 - 6) / record_size;
    // The memo pointer and length of the Address of the record entered
    // `n`th; which row that is in the shown order does not matter.
    const auto meta = [&](std::size_t n) {
        return px::kHeaderSize + n / per_block * 32 * 1024 + 6 + n % per_block * record_size + 17 * 60 + 1;
    };
    std::size_t own = 0, shared = 0;
    while (entered[own][kAddress].size() != 3000) ++own;
    while (entered[shared][kAddress].size() >= 2048) ++shared;
    struct Damage {
        const char* name;
        std::function<void(std::string& db, std::string& mb)> apply;
        const char* expected;
    };
    const std::vector<Damage> cases = {
        {"offset past the end", [&](auto& db, auto& mb) { put32(db, meta(own), static_cast<std::uint32_t>(mb.size() + 4096) | 0xFF); },
         "points outside the memo file"},
        {"offset inside the memo header", [&](auto& db, auto&) { put32(db, meta(shared), 0x100); }, "points outside the memo file"},
        {"length of a block of its own", [&](auto& db, auto&) { put32(db, meta(own) + 4, 2999); }, "has a length that differs"},
        {"length of a shared value", [&](auto& db, auto&) { put32(db, meta(shared) + 4, 5); }, "has a length that differs"},
        {"length past its block", [&](auto& db, auto& mb) {
             put32(db, meta(own) + 4, 5000);
             put32(mb, (static_cast<std::uint8_t>(db[meta(own) + 1]) << 8 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(db[meta(own) + 2])) << 16) + 3, 5000);
         },
         "runs past the end of its memo block"},
        {"huge length", [&](auto& db, auto&) { put32(db, meta(own) + 4, 0x7FFFFFFF); }, "has a length that differs"},
        {"memo file cut inside a shared block's slots", [&](auto& db, auto& mb) {
             mb.resize((static_cast<std::uint32_t>(static_cast<std::uint8_t>(db[meta(shared) + 1])) << 8 |
                        static_cast<std::uint32_t>(static_cast<std::uint8_t>(db[meta(shared) + 2])) << 16) + 100);
         },
         "memo"},
        {"memo file cut inside the last value", [&](auto&, auto& mb) { mb.resize(mb.find_last_not_of('\0') - 10); },
         "runs past the end of its memo block"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        px::Files files = good;
        d.apply(files.db, files.mb);
        const Outcome before = read_until_error(cursor_over(files, ParadoxCursor::kWindowBytes, 0));
        EXPECT_NE(before.error.find(d.expected), std::string::npos) << before.error;
        EXPECT_LT(before.values.size(), entered.size());
        for (const std::size_t memo_bytes : {std::size_t{1}, std::size_t{5000}, std::size_t{64 << 10}, ParadoxCursor::kMemoAheadBytes}) {
            SCOPED_TRACE(memo_bytes);
            EXPECT_EQ(read_until_error(cursor_over(files, ParadoxCursor::kWindowBytes, memo_bytes)), before);
        }
    }
}

// The memo file is read in runs: a table whose rows all carry memos, in
// random order, takes about one read per run of the memo file, where
// reading each value on its own takes one or more per row.
TEST(MemoReads, StayFewWhateverTheOrderOfTheRows) {
    std::mt19937 rng(7);
    std::vector<px::Row> entered;
    for (int i = 0; i < 1500; ++i) entered.push_back(row_with_memo(i, random_memo(rng, 1 + rng() % 10240)));
    std::shuffle(entered.begin(), entered.end(), rng);
    px::TableLayout layout;
    layout.block_kb = 4;
    layout.fields = px::log_fields(22, 20, 1);
    test::TempDir dir("memo-reads");
    px::write_table(dir.path().string(), layout, entered);
    const std::uint64_t mb_size = std::filesystem::file_size(dir.file("Contacts.MB"));

    const auto reads_of = [&](std::size_t memo_bytes) {
        auto mb = std::make_unique<FileBytes>(dir.file("Contacts.MB"));
        const FileBytes& counted = *mb;
        ParadoxCursor cursor(std::make_unique<FileBytes>(dir.file("Contacts.DB")), std::move(mb), "counted",
                             ParadoxCursor::kWindowBytes, memo_bytes);
        const std::uint64_t opening = counted.file_reads();
        std::size_t rows = 0;
        while (cursor.next()) {
            (void)cursor.text(kAddress);
            ++rows;
        }
        EXPECT_EQ(rows, entered.size());
        return counted.file_reads() - opening;
    };
    // Every value's place fits in one read-ahead: the runs of the file, and
    // one more for the run cut short at the end.
    const std::uint64_t ahead = reads_of(ParadoxCursor::kMemoAheadBytes);
    const std::uint64_t runs = (mb_size + paradox::Table::kRunBytes - 1) / paradox::Table::kRunBytes;
    EXPECT_LE(ahead, runs + 2) << "memo file of " << mb_size << " bytes";
    // Without reading ahead, the values come one by one: the counter sees them.
    EXPECT_GT(reads_of(0), entered.size() / 2);
}

}  // namespace
}  // namespace qso
