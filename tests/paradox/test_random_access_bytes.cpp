// FileBytes serves small reads from its page cache: whatever the offsets and
// lengths (across page edges, at the file's end, larger than a page), it
// gives exactly the file's bytes, and a read past the end still fails.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "common/errors.h"
#include "paradox/random_access_bytes.h"
#include "tests/support/temp_dir.h"

namespace qso {
namespace {

// Bytes whose value tells their offset apart from any nearby offset.
std::string patterned(std::size_t size) {
    std::string bytes(size, '\0');
    std::mt19937 random(7);
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

struct FileSize {
    const char* name;
    std::size_t size;
};

class FileBytesReads : public ::testing::TestWithParam<FileSize> {};

TEST_P(FileBytesReads, GiveTheFilesBytesAtAnyOffsetAndLength) {
    test::TempDir dir("file-bytes");
    const std::string content = patterned(GetParam().size);
    test::write_file(dir.file("table.DB"), content);
    FileBytes file(dir.file("table.DB"));
    ASSERT_EQ(file.size(), content.size());

    constexpr std::size_t page = FileBytes::kPageBytes;
    std::mt19937_64 random(GetParam().size);
    std::string out;
    for (int i = 0; i < 20000; ++i) {
        // Mostly short reads near page edges, some long ones, in any order.
        std::size_t length = random() % 3 == 0 ? random() % (3 * page) : random() % 300;
        std::size_t offset = random() % (content.size() + 1);
        if (random() % 2) offset = (offset / page) * page + page - 1 - random() % 8;
        if (offset > content.size()) offset = content.size();
        length = std::min(length, content.size() - offset);
        file.read(offset, length, out);
        ASSERT_EQ(out, content.substr(offset, length)) << "offset " << offset << " length " << length;
    }
}

TEST_P(FileBytesReads, RefuseReadsPastTheEnd) {
    test::TempDir dir("file-bytes");
    test::write_file(dir.file("table.DB"), patterned(GetParam().size));
    FileBytes file(dir.file("table.DB"));
    std::string out;
    file.read(0, 1, out);  // the cache holds the first page now
    EXPECT_THROW(file.read(GetParam().size - 1, 2, out), EInOutError);
    EXPECT_THROW(file.read(GetParam().size + 10, 1, out), EInOutError);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileBytesReads,
                         ::testing::Values(FileSize{"one_byte", 1}, FileSize{"less_than_a_page", 1000},
                                           FileSize{"one_page", FileBytes::kPageBytes},
                                           FileSize{"pages_and_a_bit", 5 * FileBytes::kPageBytes + 17},
                                           // More pages than the cache has slots: pages share slots.
                                           FileSize{"more_than_the_cache",
                                                    (FileBytes::kCachedPages + 3) * FileBytes::kPageBytes + 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// Offsets past 2 and 4 GiB: a file offset or size kept in 32 bits anywhere
// (a 32-bit build without large-file offsets) reads the wrong bytes or none.
TEST(FileBytes, ReadsPastFourGibibytesOfASparseFile) {
    test::TempDir dir("file-bytes");
    const std::string path = dir.file("big.DB");
    const std::string tail = patterned(3 * FileBytes::kPageBytes);
    const std::uint64_t tail_at = (std::uint64_t{5} << 30) - FileBytes::kPageBytes + 3;
    test::write_file(path, "head");
    std::filesystem::resize_file(test::utf8_path(path), tail_at);  // a hole, no disk space
    {
        std::ofstream out(test::utf8_path(path), std::ios::binary | std::ios::app);
        out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
        ASSERT_TRUE(out.good());
    }
    FileBytes file(path);
    ASSERT_EQ(file.size(), tail_at + tail.size());
    std::string out;
    for (const std::uint64_t offset : {tail_at, tail_at + 1, tail_at + FileBytes::kPageBytes - 5}) {
        file.read(offset, 200, out);
        EXPECT_EQ(out, tail.substr(static_cast<std::size_t>(offset - tail_at), 200)) << offset;
    }
    file.read(tail_at, tail.size(), out);  // a large read, past the cache
    EXPECT_EQ(out, tail);
    file.read((std::uint64_t{1} << 31) + 7, 16, out);  // inside the hole
    EXPECT_EQ(out, std::string(16, '\0'));
    file.read(0, 4, out);
    EXPECT_EQ(out, "head");
}

TEST(FileBytes, AFileShortenedAfterOpeningIsReportedNotReadAsZeros) {
    test::TempDir dir("file-bytes");
    const std::string path = dir.file("table.DB");
    test::write_file(path, patterned(3 * FileBytes::kPageBytes));
    FileBytes file(path);
    test::write_file(path, patterned(100));
    std::string out;
    try {
        file.read(2 * FileBytes::kPageBytes + 5, 10, out);
        FAIL() << "read bytes the file no longer has";
    } catch (const EInOutError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace qso
