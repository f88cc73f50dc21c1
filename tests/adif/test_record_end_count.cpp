// Counting the contacts of an old backup as a restore reads them: the count
// is the reader's, whatever tag text the values hold, and a backup written
// from N rows counts N.
#include "adif/record_end_count.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <stop_token>
#include <string>
#include <vector>

#include "adif/adif_reader.h"
#include "adif/adif_record_writer.h"
#include "adif/byte_source.h"
#include "common/contact_fields.h"
#include "common/row_view.h"
#include "tests/support/temp_dir.h"

namespace qso {
namespace {

struct Counting final : adif::RecordSink {
    std::uint64_t n = 0;
    void store_record(adif::CapturedValues&) override { ++n; }
};

// Reference: the records a restore hands to its store.
std::uint64_t restored_records(const std::string& text) {
    adif::MemoryByteSource source(text);
    Counting sink;
    adif::AdifReader(source, sink).read_all();
    return sink.n;
}

std::optional<std::uint64_t> counted(const test::TempDir& dir, const std::string& text) {
    const std::string path = dir.file("old.adi");
    test::write_file(path, text);
    std::optional<platform::ReadOnlyFile> file = platform::ReadOnlyFile::open_regular(path);
    if (!file) return std::nullopt;
    return adif::count_record_ends(*file);
}

class Row final : public RowView {
public:
    explicit Row(std::vector<std::string> v) : v_(std::move(v)) {}
    int column_count() const override { return kColumnCount; }
    std::string_view text(int p) const override { return v_[static_cast<std::size_t>(p)]; }

private:
    std::vector<std::string> v_;
};

TEST(RecordEndCount, FilesCountAsARestoreReadsThem) {
    struct Case {
        const char* name;
        std::string text;
        std::uint64_t records;
    };
    const std::vector<Case> cases{
        {"empty", "", 0},
        {"one record", "<call:4>K1AB<eor>\r\n", 1},
        {"record ends in any case", "<call:1>A<EOR><call:1>B<eOr>", 2},
        {"tag text inside an exact length", "<call:4>K1AB<comment:5><eor><eor>\r\n<call:1>B<comment:5><EOR><eor>\r\n", 2},
        // The length is not exact ("x" follows it): the tags are read.
        {"tag text inside a wrong length", "<call:1>B<comment:10><EOR><eor>x<eor>\r\n", 3},
        {"a header", "made by hand <adif_ver:5>3.1.4 <EOH>\r\n<call:4>K1AB<eor>\r\n", 1},
        // A header holds no record end: one after a field means there is none.
        {"a record end before <eoh>", "made by hand <adif_ver:5>3.1.4 <eor> <EOH>\r\n<call:4>K1AB<eor>\r\n", 2},
        {"no header end: read again as records", "\r\n<call:4>K1AB<eor>\r\n<call:4>W1AW<eor>\r\n", 2},
        {"a cut-off last record", "<call:4>K1AB<eor>\r\n<call:4>W1AW", 1},
        {"no record end at all", "<call:4>K1AB<comment:3>eor", 0},
    };
    test::TempDir dir("eorcount");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(restored_records(c.text), c.records) << "the case itself is wrong";
        EXPECT_EQ(counted(dir, c.text), std::optional<std::uint64_t>(c.records));
    }
}

// Backups written from rows whose values hold tag text, record ends and line
// breaks in every column: the count is the number of rows.
TEST(RecordEndCount, HostileBackupsCountTheirRows) {
    std::mt19937 random(20261214);
    const std::vector<std::string> pieces = {"<eor>", "<EOR", "<eoh>", "<call:4>", "<", ">", ":", "\r\n", "\n",
                                             "\r",    " ",    "\x01", "\xff",  "K1AB",     "12"};
    test::TempDir dir("eorcount");
    for (int round = 0; round < 40; ++round) {
        std::string file;
        const int rows = static_cast<int>(random() % 30);
        for (int r = 0; r < rows; ++r) {
            std::vector<std::string> values(kColumnCount);
            for (std::string& v : values) {
                for (int k = static_cast<int>(random() % 4); k > 0; --k) v += pieces[random() % pieces.size()];
            }
            std::string record;
            adif::build_adif_record(Row(values), record);
            adif::append_with_crlf(file, record);
        }
        ASSERT_EQ(counted(dir, file), std::optional<std::uint64_t>(static_cast<std::uint64_t>(rows))) << round;
    }
}

TEST(RecordEndCount, FileReadToItsEndAcrossReadBlocks) {
    test::TempDir dir("eorcount");
    // Records whose values straddle the reader's blocks (256 KiB) several times.
    std::string text;
    for (int i = 0; i < 5; ++i) {
        const std::string remark(std::size_t{700} << 10, static_cast<char>('a' + i));
        text += "<call:2>K" + std::to_string(i) + "<comment:" + std::to_string(remark.size()) + ">" + remark + "<eor>\r\n";
    }
    EXPECT_EQ(counted(dir, text), std::optional<std::uint64_t>(5));
}

TEST(RecordEndCount, StopRequestedGivesNoCount) {
    test::TempDir dir("eorcount");
    const std::string path = dir.file("old.adi");
    test::write_file(path, "<call:4>K1AB<eor>\r\n");
    std::optional<platform::ReadOnlyFile> file = platform::ReadOnlyFile::open_regular(path);
    ASSERT_TRUE(file.has_value());
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(adif::count_record_ends(*file, stop.get_token()), std::nullopt);
    EXPECT_EQ(adif::count_record_ends(*file), std::optional<std::uint64_t>(1)) << "counted again from the start";
}

// The cheap count of record-end tags that spares the reading when it can.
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
    adif::RecordEndCounter counter;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        counter.feed(std::string_view(text).substr(from, cut - from));
        from = cut;
    }
    counter.feed(std::string_view(text).substr(from));
    return counter.count();
}

TEST(RecordEndTags, FixedCasesInEveryCutIntoTwoAndByteByByte) {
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
TEST(RecordEndTags, RandomTextInRandomBlocksCountsLikeTheReference) {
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

TEST(RecordEndTags, TagsOfAFileCountedAcrossReadBlocks) {
    test::TempDir dir("eorcount");
    const std::string path = dir.file("old.adi");
    // Record ends straddling read blocks (1 MiB is a multiple of the 256 KiB
    // block), and one at the very end.
    std::string text(std::size_t{1} << 20, 'x');
    text.replace(text.size() - 2, 2, "<e");
    text += "or>" + std::string(3 << 20, 'y') + "<EO";
    text.replace(text.size() - ((std::size_t{1} << 20) + 1), 4, "<eor");
    text += "R";
    test::write_file(path, text);
    std::optional<platform::ReadOnlyFile> file = platform::ReadOnlyFile::open_regular(path);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(adif::count_record_end_tags(*file), std::optional<std::uint64_t>(naive_count(text)));
    EXPECT_EQ(naive_count(text), 3u);
}

}  // namespace
}  // namespace qso
