// Where a file written "at a path" is written: the path itself, or what its
// symbolic links lead to, existing or not. The export replaces that file and
// keeps the link.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_status.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qso::platform::final_path_of;
using qso::test::TempDir;
using qso::test::write_file;

// POSIX links; the Windows half asks the system for the final path of a
// link, which wine's links do not exercise.
#ifndef _WIN32

struct LinkCase {
    const char* name;
    // Links made in the directory, each a name and what it points to ("{D}"
    // the directory itself).
    std::vector<std::pair<std::string, std::string>> links;
    const char* asked;     // a name in the directory
    const char* expected;  // "{D}/..."; the path unchanged for loops
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

std::string expand(std::string s, const std::string& d) {
    for (std::size_t at; (at = s.find("{D}")) != std::string::npos;) s.replace(at, 3, d);
    return s;
}

const std::vector<LinkCase> kLinkCases{
    {"NoLink", {}, "plain.adi", "{D}/plain.adi"},
    {"Missing", {}, "none.adi", "{D}/none.adi"},
    {"AbsoluteLink", {{"a.adi", "{D}/plain.adi"}}, "a.adi", "{D}/plain.adi"},
    {"RelativeLink", {{"a.adi", "plain.adi"}}, "a.adi", "{D}/plain.adi"},
    {"RelativeLinkIntoASubfolder", {{"a.adi", "sub/deep.adi"}}, "a.adi", "{D}/sub/deep.adi"},
    {"Chain", {{"a.adi", "b.adi"}, {"b.adi", "{D}/sub/deep.adi"}}, "a.adi", "{D}/sub/deep.adi"},
    {"ChainRelativeToEachLink", {{"a.adi", "sub/b.adi"}, {"sub/b.adi", "deep.adi"}}, "a.adi", "{D}/sub/deep.adi"},
    {"DanglingLink", {{"a.adi", "{D}/new.adi"}}, "a.adi", "{D}/new.adi"},
    {"Loop", {{"a.adi", "b.adi"}, {"b.adi", "a.adi"}}, "a.adi", "{D}/a.adi"},
};

class FinalPath : public ::testing::TestWithParam<LinkCase> {};

TEST_P(FinalPath, FollowsTheLinksOfTheName) {
    const LinkCase& c = GetParam();
    TempDir dir("final-path");
    const std::string d = dir.path().string();
    write_file(dir.file("plain.adi"), "x");
    fs::create_directory(dir.path() / "sub");
    write_file(dir.file("sub/deep.adi"), "x");
    for (const auto& [name, target] : c.links) fs::create_symlink(expand(target, d), dir.path() / name);
    EXPECT_EQ(final_path_of(dir.file(c.asked)), expand(c.expected, d));
}

INSTANTIATE_TEST_SUITE_P(Cases, FinalPath, ::testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

}  // namespace
