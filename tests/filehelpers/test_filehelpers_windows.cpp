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

}  // namespace
