// The export reads the log on a second thread in batches: every row must come
// out whole, in the cursor's order, across every batch boundary, and a read
// that fails must fail the same way after the same rows as a direct read.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <random>
#include <string>
#include <vector>

#include "common/errors.h"
#include "log/table_cursor.h"
#include "log/row_pipeline.h"
#include "tests/support/contact_log.h"
#include "tests/support/temp_dir.h"

namespace qso {
namespace {

using Rows = std::vector<std::vector<std::string>>;

std::vector<std::string> copy_row(const RowView& row) {
    std::vector<std::string> values;
    for (int p = 0; p < row.column_count() && p < kColumnCount; ++p) values.emplace_back(row.text(p));
    values.push_back("columns " + std::to_string(row.column_count()));
    return values;
}

// Rows read directly; `failure` gets the message of an error that ended it.
Rows read_direct(const std::string& table, std::string& failure) {
    Rows rows;
    try {
        auto cursor = open_table_cursor(table);
        while (cursor->next()) rows.push_back(copy_row(*cursor));
    } catch (const Error& e) {
        failure = e.what();
    }
    return rows;
}

Rows read_piped(const std::string& table, std::string& failure) {
    Rows rows;
    try {
        auto cursor = open_table_cursor(table);
        RowPipeline pipeline(*cursor);
        while (const RowBatch* batch = pipeline.next()) {
            EXPECT_GT(batch->size(), 0U);
            EXPECT_LE(batch->size(), RowPipeline::kRowsPerBatch);
            for (std::size_t i = 0; i < batch->size(); ++i) {
                rows.push_back(copy_row(batch->row(i)));
                // The texts of a row all at once are the row's texts.
                std::array<std::string_view, kColumnCount> texts;
                const std::span<const std::string_view> got = batch->texts(i, texts);
                const int columns = batch->row(i).column_count();
                EXPECT_EQ(got.size(), static_cast<std::size_t>(std::clamp(columns, 0, kColumnCount)));
                for (std::size_t p = 0; p < got.size(); ++p) EXPECT_EQ(got[p], rows.back()[p]);
            }
        }
    } catch (const Error& e) {
        failure = e.what();
    }
    return rows;
}

// Values of every byte (NUL and line breaks among them) in every column,
// dates shuffled so that the cursor's order is not the stored one.
std::vector<ContactRow> hostile_rows(std::size_t n) {
    std::mt19937 rng(static_cast<unsigned>(n));
    std::vector<ContactRow> rows(n);
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = 0; c < kColumnCount; ++c) {
            std::string v(rng() % 12, '\0');
            for (char& b : v) b = static_cast<char>(rng() % 256);
            if (rng() % 4 == 0) v = "\r\n<eor>" + v;
            rows[r].values[c] = v;
        }
        rows[r][Column::Date] = "2024/" + std::to_string(1 + rng() % 12) + "/" + std::to_string(1 + rng() % 28);
    }
    return rows;
}

struct SizeCase {
    std::size_t rows;
    int columns;
};

class RowPipelineSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RowPipelineSizes, GivesEveryRowOfTheCursorInItsOrder) {
    const SizeCase c = GetParam();
    test::TempDir dir{"pipe"};
    const std::string table = dir.file("Contacts.DB");
    if (c.columns == kColumnCount) test::create_log(table);
    else test::create_log_with_columns(table, c.columns);
    test::insert_rows(table, hostile_rows(c.rows));

    std::string direct_failure, piped_failure;
    const Rows direct = read_direct(table, direct_failure);
    const Rows piped = read_piped(table, piped_failure);
    ASSERT_EQ(direct_failure, "");
    ASSERT_EQ(piped_failure, "");
    ASSERT_EQ(direct.size(), c.rows);
    EXPECT_TRUE(piped == direct) << piped.size() << " rows piped against " << direct.size();
}

constexpr std::size_t kBatch = RowPipeline::kRowsPerBatch;
INSTANTIATE_TEST_SUITE_P(AroundBatchEnds, RowPipelineSizes,
                         ::testing::Values(SizeCase{0, 22}, SizeCase{1, 22}, SizeCase{kBatch - 1, 22},
                                           SizeCase{kBatch, 22}, SizeCase{kBatch + 1, 22},
                                           SizeCase{kBatch * RowPipeline::kBatches + 3, 22},
                                           SizeCase{kBatch + 1, 17}, SizeCase{5, 25}));

// A row copied into a batch straight from the engine is what text() gives
// position by position: values of every kind (NULL, integers, reals, blobs,
// text), in a table whose columns stand in another order, with one of its
// own among them.
TEST(RowPipeline, ValuesOfEveryKindInAnyColumnOrderComeThroughAsText) {
    test::TempDir dir{"pipe"};
    const std::string table = dir.file("Contacts.DB");
    std::string create = "CREATE TABLE Contacts (Extra TEXT";
    for (int c = kColumnCount - 1; c >= 0; --c) create += ", " + std::string(column_name(static_cast<Column>(c)));
    test::exec_sql(table, create + ");");
    const char* kinds[] = {"NULL", "0", "-7", "9223372036854775807", "2.5", "1e300", "X''", "X'00FF3C'",
                           "'text'", "''", "CAST(X'0D0A3C656F723E' AS TEXT)"};
    std::string rows = "BEGIN;";
    for (int r = 0; r < 40; ++r) {
        rows += "INSERT INTO Contacts VALUES ('extra " + std::to_string(r) + "'";
        for (int c = 0; c < kColumnCount; ++c) rows += std::string(", ") + kinds[(r * 7 + c * 3) % std::size(kinds)];
        rows += ");";
    }
    test::exec_sql(table, rows + "COMMIT;");
    std::string direct_failure, piped_failure;
    const Rows direct = read_direct(table, direct_failure);
    const Rows piped = read_piped(table, piped_failure);
    ASSERT_EQ(direct_failure, "");
    ASSERT_EQ(piped_failure, "");
    ASSERT_EQ(direct.size(), 40u);
    EXPECT_TRUE(piped == direct);
}

TEST(RowPipeline, ReadFailingMidwayFailsAfterTheSameRowsWithTheSameMessage) {
    test::TempDir dir{"pipe"};
    const std::string table = dir.file("Contacts.DB");
    test::create_log_with_damaged_index(table);
    std::string direct_failure, piped_failure;
    const Rows direct = read_direct(table, direct_failure);
    const Rows piped = read_piped(table, piped_failure);
    ASSERT_NE(direct_failure, "") << "the damaged index must end a direct read";
    ASSERT_GT(direct.size(), kBatch) << "the failure should come after several batches";
    EXPECT_EQ(piped_failure, direct_failure);
    EXPECT_TRUE(piped == direct) << piped.size() << " rows piped against " << direct.size();
}

TEST(RowPipeline, CallerThatStopsEarlyEndsTheReading) {
    test::TempDir dir{"pipe"};
    const std::string table = dir.file("Contacts.DB");
    test::create_log(table);
    test::insert_rows(table, hostile_rows(kBatch * (RowPipeline::kBatches + 4)));
    auto cursor = open_table_cursor(table);
    {
        RowPipeline pipeline(*cursor);
        const RowBatch* first = pipeline.next();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->size(), kBatch);
        // Leaving here, with most of the log unread, must stop the reader and
        // return rather than wait for batches nobody takes.
    }
    cursor->close();
}

}  // namespace
}  // namespace qso
