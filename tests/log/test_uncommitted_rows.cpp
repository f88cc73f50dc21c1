// The packed rows kept for a commit that may have to be stored again.
#include "log/uncommitted_rows.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace qso {
namespace {

using Texts = std::array<std::string, kColumnCount>;

UncommittedRows::Row views_of(const Texts& texts) {
    UncommittedRows::Row row;
    for (std::size_t c = 0; c < row.size(); ++c) row[c] = texts[c];
    return row;
}

void expect_rows(const UncommittedRows& kept, const std::vector<Texts>& expected) {
    ASSERT_EQ(kept.size(), expected.size());
    UncommittedRows::Reader reader(kept);
    for (std::size_t r = 0; r < expected.size(); ++r) {
        const UncommittedRows::Row& row = reader.next();
        for (std::size_t c = 0; c < row.size(); ++c) ASSERT_EQ(row[c], expected[r][c]) << "row " << r << " column " << c;
    }
}

// Values of every byte value and of lengths on either side of each change
// in the length's byte count come back as they went in, also after the
// rows are cut back and more are added.
TEST(UncommittedRows, EveryValueComesBackInOrder) {
    const std::size_t lengths[] = {0, 1, 2, 127, 128, 129, 255, 256, 16383, 16384, 16385, 70000};
    std::mt19937 random(7);
    std::vector<Texts> rows;
    UncommittedRows kept;
    for (int r = 0; r < 60; ++r) {
        Texts texts;
        for (std::size_t c = 0; c < texts.size(); ++c) {
            texts[c].resize(lengths[random() % std::size(lengths)]);
            for (char& b : texts[c]) b = static_cast<char>(random() % 256);
        }
        rows.push_back(texts);
        kept.add(views_of(texts));
    }
    expect_rows(kept, rows);

    UncommittedRows::Reader reader(kept);
    reader.next();
    const std::size_t second = reader.offset();
    const std::string third_name(reader.next()[5]);
    reader.rewind_to(second);
    EXPECT_EQ(reader.next()[5], third_name) << "read again from a kept offset";

    for (std::size_t keep : {std::size_t{60}, std::size_t{33}, std::size_t{1}, std::size_t{0}}) {
        SCOPED_TRACE(keep);
        kept.keep_first(keep);
        rows.resize(keep);
        expect_rows(kept, rows);
        Texts more;
        more[0] = "after " + std::to_string(keep);
        kept.add(views_of(more));
        rows.push_back(more);
        expect_rows(kept, rows);
        kept.keep_first(keep);
        rows.resize(keep);
    }
    kept.clear();
    EXPECT_EQ(kept.size(), 0u);
}

// A row packed ahead (on another thread) unpacks to its values and is kept
// the same as one added value by value.
TEST(UncommittedRows, PackedRowsAreKeptAsAddedOnes) {
    const std::size_t lengths[] = {0, 1, 127, 128, 16384, 70000};
    std::mt19937 random(5);
    UncommittedRows kept;
    std::vector<Texts> rows;
    std::string packed;
    for (int r = 0; r < 40; ++r) {
        Texts texts;
        for (std::string& t : texts) {
            t.resize(lengths[random() % std::size(lengths)]);
            for (char& b : t) b = static_cast<char>(random() % 256);
        }
        packed.assign(static_cast<std::size_t>(r % 3), 'x');  // what the buffer held before
        const std::size_t start = packed.size();
        UncommittedRows::pack(views_of(texts), packed);
        const std::string_view row_bytes = std::string_view(packed).substr(start);
        ASSERT_FALSE(row_bytes.empty());
        std::string from_texts;
        UncommittedRows::pack(texts, from_texts);
        ASSERT_EQ(from_texts, row_bytes) << "the texts themselves packed as their views";
        const UncommittedRows::Row values = UncommittedRows::unpack(row_bytes);
        for (std::size_t c = 0; c < kColumnCount; ++c) ASSERT_EQ(values[c], texts[c]) << "row " << r << " column " << c;
        const UncommittedRows::Row kept_values = r % 2 ? kept.add_packed(row_bytes, values) : kept.add(values);
        for (std::size_t c = 0; c < kColumnCount; ++c) {
            EXPECT_EQ(kept_values[c], texts[c]);
            EXPECT_FALSE(kept_values[c].data() >= packed.data() && kept_values[c].data() < packed.data() + packed.size())
                << "a kept value in the caller's buffer";
        }
        rows.push_back(texts);
    }
    expect_rows(kept, rows);
}

// The views add() returns are the kept values themselves: they keep their
// place and their bytes while later rows fill one block after another (rows
// of every size, one larger than a block), after rows are dropped and the
// room is filled again, and offsets read back across block boundaries.
TEST(UncommittedRows, KeptValuesStayWhereTheyAre) {
    struct Case {
        const char* name;
        std::size_t value_bytes;  // the largest value's length
        int rows;
    };
    const Case cases[] = {
        {"small rows over several blocks", 300, 2000},
        {"rows of up to half a block", UncommittedRows::kBlockBytes / 2 / kColumnCount * 2, 12},
        {"a row larger than a block", UncommittedRows::kBlockBytes / kColumnCount + 4096, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(11);
        UncommittedRows kept;
        std::vector<Texts> rows;
        std::vector<UncommittedRows::Row> views;
        std::vector<std::size_t> offsets;
        auto add_rows = [&](int n) {
            for (int r = 0; r < n; ++r) {
                Texts texts;
                for (std::string& t : texts) {
                    t.resize(random() % (c.value_bytes + 1));
                    for (char& b : t) b = static_cast<char>(random() % 256);
                }
                rows.push_back(texts);
                views.push_back(kept.add(views_of(texts)));
            }
        };
        auto expect_views = [&] {
            for (std::size_t r = 0; r < views.size(); ++r)
                for (std::size_t col = 0; col < kColumnCount; ++col)
                    ASSERT_EQ(views[r][col], rows[r][col]) << "row " << r << " column " << col;
        };
        add_rows(c.rows);
        expect_views();
        expect_rows(kept, rows);

        UncommittedRows::Reader reader(kept);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            offsets.push_back(reader.offset());
            reader.next();
        }
        for (std::size_t r : {rows.size() - 1, std::size_t{0}, rows.size() / 2}) {
            reader.rewind_to(offsets[r]);
            const UncommittedRows::Row& row = reader.next();
            EXPECT_EQ(row[0].data(), views[r][0].data()) << "row " << r << " read again in place";
            EXPECT_EQ(row[kColumnCount - 1], rows[r][kColumnCount - 1]);
        }

        const std::size_t keep = rows.size() / 3;
        kept.keep_first(keep);
        rows.resize(keep);
        views.resize(keep);
        add_rows(c.rows);
        expect_views();
        expect_rows(kept, rows);
        kept.clear();
        rows.clear();
        views.clear();
        add_rows(c.rows / 2 + 1);
        expect_views();
        expect_rows(kept, rows);
    }
}

}  // namespace
}  // namespace qso
