// copyhop.exe and erasehop.exe as a Windows caller starts them: one command
// line, written as the caller wrote it, with Windows paths; the programs take
// their command tail from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qso::test::RunOptions;
using qso::test::TempDir;

// The path as the programs see it: UTF-8 text with backslashes.
std::string win(const fs::path& p) {
    const std::u8string u8 = p.lexically_normal().make_preferred().u8string();
    return std::string(u8.begin(), u8.end());
}

fs::path u8(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

void put(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    qso::test::write_file(win(p), bytes);
}

// Starts the built `program` with `line` as its whole command line.
qso::test::RunResult run_line(const std::string& program, const std::string& line) {
    RunOptions o;
    o.command_line = line;
    return qso::test::run(qso::test::bin(program), o);
}

// ---- erasehop ---------------------------------------------------------------

struct EraseCase {
    const char* name;
    // The command line; {exe} is the program's path, {dir} the test directory.
    std::string line;
    std::vector<std::string> present;  // files made first, under {dir}
    std::vector<std::string> gone;     // those the run removes
};

std::string expand(std::string text, const std::string& exe, const std::string& dir) {
    for (auto [key, value] : {std::pair<std::string, std::string>{"{exe}", exe}, {"{dir}", dir}}) {
        for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    }
    return text;
}

class Erasehop : public ::testing::TestWithParam<EraseCase> {};

TEST_P(Erasehop, DeletesWhatTheCommandTailNames) {
    const EraseCase& c = GetParam();
    TempDir dir("erasehop");
    for (const std::string& f : c.present) put(dir.path() / u8(f), "keep me");
    const std::string line = expand(c.line, qso::test::bin("erasehop"), win(dir.path()));
    const auto r = run_line("erasehop", line);
    EXPECT_EQ(r.exit_code, 0) << line;
    EXPECT_EQ(r.out + r.err, "") << line;
    for (const std::string& f : c.present) {
        const bool gone = std::find(c.gone.begin(), c.gone.end(), f) != c.gone.end();
        EXPECT_EQ(fs::exists(dir.path() / u8(f)), !gone) << f << " after: " << line;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Erasehop,
    ::testing::Values(
        EraseCase{"PlainPath", R"({exe} {dir}\a.txt)", {"a.txt", "b.txt"}, {"a.txt"}},
        EraseCase{"BlanksInPathNeedNoQuotes", R"({exe} {dir}\my log file.txt)",
                  {"my log file.txt", "my"}, {"my log file.txt"}},
        EraseCase{"QuotedProgramPath", R"("{exe}" {dir}\a.txt)", {"a.txt"}, {"a.txt"}},
        EraseCase{"BlanksAndTabsBeforeThePath", "{exe} \t \t{dir}\\a.txt", {"a.txt"}, {"a.txt"}},
        EraseCase{"QuotedPathKeepsItsQuotes", R"({exe} "{dir}\a.txt")", {"a.txt"}, {}},
        EraseCase{"NoPathDeletesNothing", "{exe}", {"a.txt"}, {}},
        EraseCase{"OnlyBlanksDeleteNothing", "{exe}   \t ", {"a.txt"}, {}},
        EraseCase{"MissingFileIsNoError", R"({exe} {dir}\absent.txt)", {"a.txt"}, {}},
        EraseCase{"NoWildcards", R"({exe} {dir}\*.txt)", {"a.txt", "b.txt"}, {}},
        EraseCase{"DirectoryStays", R"({exe} {dir}\sub)", {"sub\\a.txt"}, {}},
        EraseCase{"FileInSubdirectory", R"({exe} {dir}\sub\a.txt)", {"sub\\a.txt", "a.txt"}, {"sub\\a.txt"}},
        EraseCase{"NonAsciiName", "{exe} {dir}\\J\xC3\xB6rg \xE2\x86\x92 \xE6\x97\xA5\xE8\xAA\x8C.adi",
                  {"J\xC3\xB6rg \xE2\x86\x92 \xE6\x97\xA5\xE8\xAA\x8C.adi", "J.adi"},
                  {"J\xC3\xB6rg \xE2\x86\x92 \xE6\x97\xA5\xE8\xAA\x8C.adi"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ErasehopWindows, ReadOnlyFileStays) {
    TempDir dir("erasehop-ro");
    const fs::path file = dir.path() / "locked.adi";
    put(file, "keep me");
    fs::permissions(file, fs::perms::all & ~fs::perms::owner_read & ~fs::perms::group_read & ~fs::perms::others_read,
                    fs::perm_options::remove);
    ASSERT_EQ(fs::status(file).permissions() & fs::perms::owner_write, fs::perms::none);
    const auto r = run_line("erasehop", qso::test::bin("erasehop") + " " + win(file));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(fs::exists(file));
}

// ---- copyhop ----------------------------------------------------------------

struct CopyCase {
    const char* name;
    std::string line;   // {exe}: the program, {dir}: the test directory
    int exit_code;
    std::string file;   // the file name whose copy in {dir}\out is checked
    bool copied;
};

class Copyhop : public ::testing::TestWithParam<CopyCase> {};

std::string source_bytes() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes + "\r\n\n\x1a";
}

TEST_P(Copyhop, CopiesWhatTheCommandTailNames) {
    const CopyCase& c = GetParam();
    TempDir dir("copyhop");
    const std::string j = "J\xC3\xB6rg.adi";
    put(dir.path() / "in" / "a.txt", source_bytes());
    put(dir.path() / "in" / u8(j), source_bytes());
    put(dir.path() / "out" / "a.txt", "old");
    const std::string line = expand(c.line, qso::test::bin("copyhop"), win(dir.path()));
    const auto r = run_line("copyhop", line);
    EXPECT_EQ(r.exit_code, c.exit_code) << line;
    EXPECT_EQ(r.out + r.err, "") << line;
    const fs::path copy = dir.path() / "out" / u8(c.file);
    if (c.copied) {
        EXPECT_EQ(qso::test::read_file(win(copy)), source_bytes()) << line;
    } else if (c.file == "a.txt") {
        EXPECT_EQ(qso::test::read_file(win(copy)), "old") << line;
    } else {
        EXPECT_FALSE(fs::exists(copy)) << line;
    }
    EXPECT_EQ(qso::test::read_file(win(dir.path() / "in" / "a.txt")), source_bytes());
    // Nothing else is left behind: no temporary file in either directory.
    for (const char* sub : {"in", "out"}) {
        for (const auto& e : fs::directory_iterator(dir.path() / sub)) {
            const std::string n = win(e.path().filename());
            EXPECT_TRUE(n == "a.txt" || n == j) << "left behind: " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Copyhop,
    ::testing::Values(
        CopyCase{"ThreeWords", R"({exe} a.txt {dir}\in {dir}\out)", 0, "a.txt", true},
        CopyCase{"QuotedProgramPath", R"("{exe}" a.txt {dir}\in {dir}\out)", 0, "a.txt", true},
        CopyCase{"BlanksAndTabsAfterTheProgram", "{exe} \t  \ta.txt {dir}\\in {dir}\\out", 0, "a.txt", true},
        CopyCase{"SeveralBlanksBetweenWords", R"({exe}   a.txt    {dir}\in     {dir}\out   )", 0, "a.txt", true},
        CopyCase{"FourthWordIgnored", R"({exe} a.txt {dir}\in {dir}\out {dir}\elsewhere)", 0, "a.txt", true},
        CopyCase{"DirectoryEndingInBackslashGivesTwo", R"({exe} a.txt {dir}\in\ {dir}\out)", 0, "a.txt", true},
        CopyCase{"NonAsciiName", "{exe} J\xC3\xB6rg.adi {dir}\\in {dir}\\out", 0, "J\xC3\xB6rg.adi", true},
        CopyCase{"MissingSourceIsNoError", R"({exe} absent.txt {dir}\in {dir}\out)", 0, "absent.txt", false},
        CopyCase{"MissingTargetDirectoryIsNoError", R"({exe} a.txt {dir}\in {dir}\none)", 0, "a.txt", false},
        CopyCase{"QuotesDoNotGroup", R"({exe} "a.txt" {dir}\in {dir}\out)", 0, "a.txt", false},
        CopyCase{"TabBelongsToTheWord", "{exe} a.txt\t {dir}\\in {dir}\\out", 0, "a.txt", false},
        CopyCase{"EmptyTail", "{exe}", 1, "a.txt", false},
        CopyCase{"BlanksAndTabsOnly", "{exe} \t ", 1, "a.txt", false},
        CopyCase{"TwoWords", R"({exe} a.txt {dir}\in)", 2, "a.txt", false},
        CopyCase{"SameFileTwice", R"({exe} a.txt {dir}\out {dir}\out)", 0, "a.txt", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CopyhopWindows, PathLongerThan299BytesCopiesNothing) {
    TempDir dir("copyhop-long");
    put(dir.path() / "in" / "a.txt", "new");
    const std::string target_dir = win(dir.path()) + "\\" + std::string(299, 'x');
    const auto r = run_line("copyhop", qso::test::bin("copyhop") + " a.txt " + win(dir.path() / "in") + " " + target_dir);
    EXPECT_EQ(r.exit_code, 3);
}

// The read-only attribute stands for the permission bits: a read-only
// target is left alone, and a copy of a read-only file is read-only.
TEST(CopyhopWindows, ReadOnlyAttribute) {
    TempDir dir("copyhop-ro");
    const auto read_only = [](const fs::path& p) {
        fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    };
    put(dir.path() / "in" / "a.txt", "new");
    put(dir.path() / "out" / "a.txt", "old");
    read_only(dir.path() / "out" / "a.txt");
    const std::string line = qso::test::bin("copyhop") + " a.txt " + win(dir.path() / "in") + " " + win(dir.path() / "out");
    EXPECT_EQ(run_line("copyhop", line).exit_code, 0);
    EXPECT_EQ(qso::test::read_file(win(dir.path() / "out" / "a.txt")), "old");

    put(dir.path() / "in" / "b.txt", "locked");
    read_only(dir.path() / "in" / "b.txt");
    const std::string line_b = qso::test::bin("copyhop") + " b.txt " + win(dir.path() / "in") + " " + win(dir.path() / "out");
    EXPECT_EQ(run_line("copyhop", line_b).exit_code, 0);
    EXPECT_EQ(qso::test::read_file(win(dir.path() / "out" / "b.txt")), "locked");
    EXPECT_EQ(fs::status(dir.path() / "out" / "b.txt").permissions() & fs::perms::owner_write, fs::perms::none);
}

}  // namespace
