// Counting the record ends of an old backup: the same count however the file
// is cut into blocks, on fixed cases and on random text full of near misses.
#include "adif/record_end_count.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace qso {
namespace {

// Reference: every position where "<eor" starts, letters in any case.
std::uint64_t naive_count(const std::string& text) {
    std::uint64_t n = 0;
    for (std::size_t i = 0; i + 4 <= text.size(); ++i) {
        n += text[i] == '<' && std::tolower(static_cast<unsigned char>(text[i + 1])) == 'e' &&
             std::tolower(static_cast<unsigned char>(text[i + 2])) == 'o' &&
             std::tolower(static_cast<unsigned char>(text[i + 3])) == 'r';
    }
    return n;
}

// Feeds `text` cut at `cuts` (ascending offsets).
std::uint64_t count_in_blocks(const std::string& text, const std::vector<std::size_t>& cuts) {
    RecordEndCounter counter;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        counter.feed(std::string_view(text).substr(from, cut - from));
        from = cut;
    }
    counter.feed(std::string_view(text).substr(from));
    return counter.count();
}

TEST(RecordEndCount, FixedCasesInEveryCutIntoTwoAndByteByByte) {
    struct Case {
        const char* text;
        std::uint64_t count;
    };
    for (const Case& c : {Case{"", 0}, Case{"<eor>", 1}, Case{"<EOR>", 1}, Case{"<eOr>", 1}, Case{"<eor", 1},
                          Case{"<eo", 0}, Case{"<e", 0}, Case{"<", 0}, Case{"<<eor>", 1}, Case{"<<<eor", 1},
                          Case{"< eor>", 0}, Case{"<eoh>", 0}, Case{"<eorx<EORy<eo<r", 2},
                          Case{"<call:4>K1AB<eor>\r\n<call:4>W1AW<eor>\r\n", 2}, Case{"<eor<eor<eor", 3},
                          Case{"<e\x01or<eor", 1}, Case{"\xc5\xcf\xd2<\xc5or", 0}, Case{"<Eor<eOR<EoR<eoR", 4}}) {
        const std::string text(c.text, std::char_traits<char>::length(c.text));
        SCOPED_TRACE(text);
        ASSERT_EQ(naive_count(text), c.count) << "the case itself is wrong";
        EXPECT_EQ(count_in_blocks(text, {}), c.count);
        for (std::size_t cut = 0; cut <= text.size(); ++cut) EXPECT_EQ(count_in_blocks(text, {cut}), c.count) << cut;
        std::vector<std::size_t> every;
        for (std::size_t i = 1; i < text.size(); ++i) every.push_back(i);
        EXPECT_EQ(count_in_blocks(text, every), c.count);
    }
}

// Random text over every byte value, weighted towards the bytes of "<eor" in
// both cases, cut into random blocks (empty ones too).
TEST(RecordEndCount, RandomTextInRandomBlocksCountsLikeTheReference) {
    std::mt19937 random(20261214);
    const std::string near = "<eorEOR<<>";
    for (int round = 0; round < 3000; ++round) {
        std::string text(random() % 200, '\0');
        for (char& c : text) {
            c = random() % 3 == 0 ? static_cast<char>(random() % 256) : near[random() % near.size()];
        }
        std::vector<std::size_t> cuts;
        for (std::size_t at = 0; at <= text.size(); at += random() % 7) {
            cuts.push_back(at);
            if (random() % 5 == 0) cuts.push_back(at);  // an empty block
        }
        ASSERT_EQ(count_in_blocks(text, cuts), naive_count(text)) << "round " << round;
    }
}

TEST(RecordEndCount, FileReadToItsEndAcrossReadBlocks) {
    test::TempDir dir("eorcount");
    const std::string path = dir.file("old.adi");
    // Record ends straddling the 1 MiB read block, and one at the very end.
    std::string text(std::size_t{1} << 20, 'x');
    text.replace(text.size() - 2, 2, "<e");
    text += "or>" + std::string(3 << 20, 'y') + "<EO";
    text.replace(text.size() - ((std::size_t{1} << 20) + 1), 4, "<eor");
    text += "R";
    test::write_file(path, text);
    std::optional<platform::ReadOnlyFile> file = platform::ReadOnlyFile::open_regular(path);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(count_record_ends(*file), std::optional<std::uint64_t>(naive_count(text)));
    EXPECT_EQ(naive_count(text), 3u);
}

}  // namespace
}  // namespace qso
