// A log stored in another order than the backup's is read a window at a time:
// its order from the index, its rows fetched in rowid order and shown from
// memory. Whatever the window, the rows, their values and the failures must be
// exactly those of the one select in Date, Time, Callsign order.
#include "log/contact_cursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "common/contact_fields.h"
#include "common/errors.h"
#include "tests/support/contact_log.h"
#include "tests/support/temp_dir.h"

namespace qso {
namespace {

using Fetch = ContactCursor::Fetch;
using Rows = std::vector<std::vector<std::string>>;

struct Read {
    Rows rows;
    std::string failure;  // the message of the error that ended the read
    bool windowed = false;
};

Read read_all(const std::string& log, ContactCursor::Reading reading) {
    Read out;
    try {
        ContactCursor cursor(log, reading);
        while (cursor.next()) {
            std::vector<std::string> row{"columns " + std::to_string(cursor.column_count())};
            for (int p = 0; p < cursor.column_count(); ++p) row.emplace_back(cursor.text(p));
            out.rows.push_back(std::move(row));
        }
        out.windowed = cursor.windowed();
        cursor.close();
    } catch (const Error& e) {
        out.failure = e.what();
    }
    return out;
}

Read in_order(const std::string& log) { return read_all(log, {Fetch::InOrder}); }
Read windowed(const std::string& log, std::size_t rows, std::size_t bytes = ContactCursor::kWindowBytes) {
    return read_all(log, {Fetch::Windowed, rows, bytes});
}

// A log in `dir` holding the rows `rows_sql` inserts.
std::string log_with(const test::TempDir& dir, const std::string& rows_sql) {
    const std::string log = dir.file("Contacts.DB");
    test::create_log(log);
    test::exec_sql(log, rows_sql);
    return log;
}

// Every window size gives what the one select gave: the same rows, then
// the same failure, if any.
void expect_as_the_select(const std::string& log, const Read& expected, std::initializer_list<std::size_t> windows) {
    for (const std::size_t window : windows) {
        const Read got = windowed(log, window);
        EXPECT_EQ(got.failure, expected.failure) << "window " << window;
        EXPECT_EQ(got.rows, expected.rows) << "window " << window;
    }
}

// SQL literal of every kind a column may hold: text (with every byte value,
// NULs and line breaks among them), integers, reals, blobs and NULL.
std::string random_value(std::mt19937& rng, int kinds) {
    switch (rng() % kinds) {
    case 0: return "NULL";
    case 1: return std::to_string(static_cast<long long>(rng() % 5) - 2);
    case 2: return std::to_string(static_cast<int>(rng() % 7)) + ".5";
    case 3: {
        std::string hex = "X'";
        for (unsigned n = rng() % 4; n > 0; --n) hex += "0123456789ABCDEF"[rng() % 16], hex += "0F"[rng() % 2];
        return hex + "'";
    }
    default: {
        // Few distinct texts, so that many rows tie.
        std::string text;
        for (unsigned n = rng() % 3; n > 0; --n) {
            const unsigned pick = rng() % 6;
            text += pick == 0 ? std::string("' || char(0) || '") : pick == 1 ? std::string("\r\n") : std::string(1, "aB<:"[rng() % 4]);
        }
        if (rng() % 8 == 0) text += static_cast<char>(0x80 + rng() % 0x40);
        return "CAST('" + text + "' AS TEXT)";
    }
    }
}

// `count` rows of random values under random rowids (negative and largest
// ones too), inserted in random order, some deleted again.
void insert_random_rows(const std::string& log, std::size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<long long> rowids(count + count / 4);
    std::iota(rowids.begin(), rowids.end(), -static_cast<long long>(count / 2));
    if (!rowids.empty()) rowids.back() = 9223372036854775807LL;
    std::shuffle(rowids.begin(), rowids.end(), rng);
    std::string sql = "BEGIN;";
    for (const long long rowid : rowids) {
        sql += "INSERT INTO Contacts (rowid";
        for (std::size_t c = 0; c < kColumnCount; ++c) sql += ", " + std::string(column_name(static_cast<Column>(c)));
        sql += ") VALUES (" + std::to_string(rowid);
        for (std::size_t c = 0; c < kColumnCount; ++c) sql += ", " + random_value(rng, c < 3 ? 5 : 6);
        sql += ");";
    }
    // Gaps in the rowids, and fewer rows than were inserted.
    for (std::size_t i = 0; i < rowids.size() - std::min(rowids.size(), count); ++i) {
        sql += "DELETE FROM Contacts WHERE rowid = " + std::to_string(rowids[i]) + ";";
    }
    test::exec_sql(log, sql + "COMMIT;");
}

struct TableCase {
    const char* name;
    const char* rows_sql;  // fills the table after create_log
};

constexpr std::size_t kWindow = 7;

const TableCase kTables[] = {
    {"Empty", ""},
    {"OneRow", "INSERT INTO Contacts (Date, Time, Callsign) VALUES ('2024/01/01', '10:00:00', 'K1AB');"},
    // Around a window of 7 rows, stored backwards.
    {"WindowLessOne", "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6) "
                      "INSERT INTO Contacts (Date, Callsign) SELECT printf('2024/01/%02d', 30 - i), 'C' || i FROM n;"},
    {"Window", "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 7) "
               "INSERT INTO Contacts (Date, Callsign) SELECT printf('2024/01/%02d', 30 - i), 'C' || i FROM n;"},
    {"WindowAndOne", "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8) "
                     "INSERT INTO Contacts (Date, Callsign) SELECT printf('2024/01/%02d', 30 - i), 'C' || i FROM n;"},
    {"TwoWindowsAndOne", "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 15) "
                         "INSERT INTO Contacts (Date, Callsign) SELECT printf('2024/01/%02d', 30 - i), 'C' || i FROM n;"},
    // Every key the same: the rows in rowid order, whatever order they were
    // entered in (rowids given out of order).
    {"AllTied", "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
                "INSERT INTO Contacts (rowid, Date, Time, Callsign, Remarks) "
                "SELECT (i * 17) % 41, '2024/01/01', '10:00:00', 'K1AB', 'entered ' || i FROM n;"},
    // Ties of two keys in three, NULLs among them.
    {"TiesAndNulls", "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
                     "INSERT INTO Contacts (rowid, Date, Time, Callsign, Name) "
                     "SELECT 1000 - i * 3, CASE WHEN i % 5 = 0 THEN NULL ELSE '2024/0' || (i % 3) END, "
                     "CASE WHEN i % 7 = 0 THEN NULL ELSE '1' || (i % 2) END, "
                     "CASE WHEN i % 4 = 0 THEN NULL ELSE 'K' || (i % 3) END, 'n' || i FROM n;"},
    // Values of every kind in the sort columns: SQLite orders NULL, then
    // numbers, then text, then blobs.
    {"MixedKinds", "INSERT INTO Contacts (rowid, Date, Time, Callsign, Remarks) VALUES "
                   "(9, X'00', 1, 'a', 'blob'), (8, 'x', 2.5, X'01', 'text'), (7, 2024, NULL, 'b', 'int'), "
                   "(6, 2023.5, 'z', 3, 'real'), (5, NULL, X'FF', NULL, 'null'), (4, 2024, 10, 'b', 'int 2'), "
                   "(3, '2024', 10, 'b', 'text 2024'), (2, 2024.0, 10, 'b', 'real 2024'), (1, X'00', 1, 'a', 'blob 2'), "
                   "(-4, '', '', '', 'empty'), (11, NULL, NULL, NULL, 'all null'), (12, 'x' || char(0) || 'y', 1, 'a', 'nul');"},
};

class WindowedTables : public ::testing::TestWithParam<TableCase> {};

TEST_P(WindowedTables, ShowTheRowsOfTheSelectInItsOrder) {
    test::TempDir dir{"windows"};
    const std::string log = log_with(dir, GetParam().rows_sql);
    const Read expected = in_order(log);
    ASSERT_EQ(expected.failure, "");
    for (const std::size_t window : {std::size_t{1}, kWindow, std::size_t{1000}}) {
        const Read got = windowed(log, window);
        ASSERT_EQ(got.failure, "") << "window " << window;
        EXPECT_TRUE(got.windowed);
        EXPECT_EQ(got.rows, expected.rows) << "window " << window;
    }
    // And as a run picks by itself.
    EXPECT_EQ(read_all(log, {}).rows, expected.rows);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowedTables, ::testing::ValuesIn(kTables),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowedRead, RowsLargerThanTheWindowsBytesShrinkItAndComeOutTheSame) {
    test::TempDir dir{"windows"};
    const std::string log = log_with(dir, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
                                          "INSERT INTO Contacts (Date, Callsign, Remarks) "
                                          "SELECT printf('2024/01/%02d', 60 - i), 'C' || i, substr(hex(zeroblob(i * 40)), 1, i * 40) FROM n;");
    const Read expected = in_order(log);
    ASSERT_EQ(expected.rows.size(), 60u);
    for (const std::size_t bytes : {std::size_t{1}, std::size_t{500}, std::size_t{5000}}) {
        EXPECT_EQ(windowed(log, 16, bytes).rows, expected.rows) << bytes << " bytes";
    }
}

// Random rows of every kind of value under random rowids, entered in random
// order: the windowed read shows the select's rows, ties in rowid order.
TEST(WindowedRead, RandomRowsInRandomStoredOrderComeOutAsTheSelectGivesThem) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        test::TempDir dir{"windows"};
        const std::string log = dir.file("Contacts.DB");
        test::create_log(log);
        const std::size_t count = (seed * 37) % 200;
        insert_random_rows(log, count, seed);
        const Read expected = in_order(log);
        ASSERT_EQ(expected.failure, "") << "seed " << seed;
        ASSERT_EQ(expected.rows.size(), count) << "seed " << seed;
        for (const std::size_t window : {std::size_t{1}, std::size_t{seed}, count - 1, count, count + 1}) {
            if (window == 0) continue;
            const Read got = windowed(log, window);
            ASSERT_EQ(got.failure, "") << "seed " << seed << ", window " << window;
            EXPECT_EQ(got.rows, expected.rows) << "seed " << seed << ", window " << window;
        }
    }
}

TEST(WindowedRead, ChoosesWindowsOnlyForRowsStoredOutOfOrder) {
    test::TempDir dir{"windows"};
    const std::string in_time = dir.file("a.DB");
    const std::string shuffled = dir.file("b.DB");
    test::create_log(in_time);
    test::create_log(shuffled);
    const char* rows = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
                       "INSERT INTO Contacts (Date, Time, Callsign) "
                       "SELECT printf('2024/%%02d/%%02d', 1 + %s / 500, 1 + (%s %% 500) / 18), '10:00:00', 'K' || i FROM n;";
    const auto fill = [&](const std::string& log, const char* key) {
        char sql[512];
        std::snprintf(sql, sizeof sql, rows, key, key);
        test::exec_sql(log, sql);
    };
    fill(in_time, "(i - 1)");
    fill(shuffled, "((i * 7919) % 6000)");
    // As if both files were larger than the reader maps.
    ContactCursor::Reading large;
    large.windowed_from_bytes = 0;
    const Read a = read_all(in_time, large);
    const Read b = read_all(shuffled, large);
    EXPECT_FALSE(a.windowed);
    EXPECT_TRUE(b.windowed);
    EXPECT_EQ(a.rows, in_order(in_time).rows);
    EXPECT_EQ(b.rows, in_order(shuffled).rows);
    // A file the reader maps whole is read in order, however it is stored.
    EXPECT_FALSE(read_all(shuffled, {}).windowed);
}

// A window keeps each value after its length, 7 bits a byte: values whose
// lengths need one to four such bytes, and text of every byte value, come
// out whole in every column.
TEST(WindowedRead, ValuesOfEveryByteAndLengthComeOutWhole) {
    test::TempDir dir{"windows"};
    const std::string log = dir.file("Contacts.DB");
    test::create_log(log);
    std::string every_byte = "CAST(X'";
    for (int b = 255; b >= 0; --b) {
        every_byte += "0123456789ABCDEF"[b >> 4];
        every_byte += "0123456789ABCDEF"[b & 15];
    }
    every_byte += "' AS TEXT)";
    const std::string lengths[] = {"0", "1", "127", "128", "16383", "16384", "2097151", "2097152"};
    std::string sql = "BEGIN;";
    int row = 0;
    for (const std::string& length : lengths) {
        for (std::size_t c = 0; c < kColumnCount; c += 5) {
            // Stored backwards, so that the order differs from the file's.
            sql += "INSERT INTO Contacts (rowid, Date, Callsign, " + std::string(column_name(static_cast<Column>(c))) +
                   ") VALUES (" + std::to_string(1000 - row) + ", '2024/01/" + std::to_string(10 + row % 20) + "', 'K" +
                   std::to_string(row) + "', " + (row % 3 == 0 ? every_byte : "substr(hex(zeroblob(" + length + ")), 1, " + length + ")") +
                   ");";
            ++row;
        }
    }
    test::exec_sql(log, sql + "COMMIT;");
    const Read expected = in_order(log);
    ASSERT_EQ(expected.failure, "");
    ASSERT_EQ(expected.rows.size(), static_cast<std::size_t>(row));
    expect_as_the_select(log, expected, {1, 7, 1000});
}

// A reader that stops early (its write failed) stops the thread that fills
// the windows, whether it closes the cursor or only lets it go, and whether
// that thread is filling a window or waits to hand one over.
TEST(WindowedRead, StoppingEarlyEndsTheFillingThread) {
    test::TempDir dir{"windows"};
    const std::string log = log_with(dir, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                                          "INSERT INTO Contacts (Date, Time, Callsign) "
                                          "SELECT printf('2025/%02d/%02d', 1 + (i * 7) % 12, 1 + (i * 13) % 28), '10:00:00', 'K' || i FROM n;");
    for (const std::size_t rows_read : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{25}}) {
        for (const bool close : {false, true}) {
            ContactCursor cursor(log, {Fetch::Windowed, 4});
            for (std::size_t i = 0; i < rows_read; ++i) ASSERT_TRUE(cursor.next());
            if (close) cursor.close();
        }
    }
    // Read to its end, a cursor stays there.
    ContactCursor cursor(log, {Fetch::Windowed, 64});
    std::size_t rows = 0;
    while (cursor.next()) ++rows;
    EXPECT_EQ(rows, 2000u);
    EXPECT_FALSE(cursor.next());
}

// A damaged page fails the windowed read after the same rows and with the
// same message as the select: in the index (the order) and in the table (a
// row's values).
TEST(WindowedRead, DamagedIndexFailsAfterTheSameRowsWithTheSameMessage) {
    test::TempDir dir{"windows"};
    const std::string log = dir.file("Contacts.DB");
    test::create_log_with_damaged_index(log);
    const Read expected = in_order(log);
    ASSERT_NE(expected.failure, "");
    ASSERT_GT(expected.rows.size(), 100u);
    expect_as_the_select(log, expected, {1, 64, 1000, ContactCursor::kWindowRows});
}

TEST(WindowedRead, DamagedTablePageFailsAfterTheSameRowsWithTheSameMessage) {
    test::TempDir dir{"windows"};
    const std::string log = log_with(dir, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                                          "INSERT INTO Contacts (Date, Time, Callsign, Remarks) "
                                          "SELECT printf('2025/06/%02d', 1 + (i * 13) % 28), '10:00:00', 'K' || i, 'row ' || i FROM n;");
    const std::string leaf = test::query_value(
        log, "SELECT pageno FROM dbstat WHERE name = 'Contacts' AND pagetype = 'leaf' ORDER BY path LIMIT 1 OFFSET 5");
    test::overwrite_page_with_garbage(log, std::stol(leaf));
    const Read expected = in_order(log);
    ASSERT_NE(expected.failure, "");
    expect_as_the_select(log, expected, {1, 64, ContactCursor::kWindowRows});
}

}  // namespace
}  // namespace qso
