// Runs the built erasehop on real files in a temporary directory.
#include "tests/filehelpers/file_tree.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using namespace qso::test;

struct EraseCase {
    const char* name;
    Tree before;
    std::vector<std::string> args;  // "{T}" stands for the temporary directory
    Tree after;                     // the whole tree afterwards
};

void PrintTo(const EraseCase& c, std::ostream* os) { *os << c.name; }

class ErasehopCommandLine : public ::testing::TestWithParam<EraseCase> {};

// Runs in the temporary directory, so relative paths (and an empty one)
// point into the fixture too.
TEST_P(ErasehopCommandLine, RemovesOnlyTheNamedEntry) {
    const EraseCase& c = GetParam();
    TempDir tmp("erasehop");
    make_tree(tmp.path(), c.before);
    RunOptions o;
    for (const auto& a : c.args) o.args.push_back(expand(a, tmp.path()));
    o.cwd = tmp.path().string();
    const RunResult r = run(bin("erasehop"), o);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_tree(tmp.path()), with_parents(c.after));
}

const Tree kFile{{"a.txt", regular("a")}, {"b.txt", regular("b")}};
const Tree kOnlyB{{"b.txt", regular("b")}};

INSTANTIATE_TEST_SUITE_P(
    Cases, ErasehopCommandLine,
    ::testing::Values(
        EraseCase{"AbsolutePath", kFile, {"{T}/a.txt"}, kOnlyB},
        EraseCase{"RelativePath", kFile, {"a.txt"}, kOnlyB},
        EraseCase{"LeadingBlanksAndTabs", kFile, {"\t ", "{T}/a.txt"}, kOnlyB},
        EraseCase{"PathWithBlankSplitByShell",
                  {{"my file.txt", regular("1")}, {"my", regular("2")}},
                  {"{T}/my", "file.txt"},
                  {{"my", regular("2")}}},
        EraseCase{"PathWithTwoBlanks",
                  {{"two  blanks", regular("1")}, {"two blanks", regular("2")}},
                  {"{T}/two", "", "blanks"},
                  {{"two blanks", regular("2")}}},
        EraseCase{"TrailingBlankIsPartOfThePath",
                  {{"a.txt", regular("1")}, {"a.txt ", regular("2")}},
                  {"{T}/a.txt", ""},
                  {{"a.txt", regular("1")}}},
        EraseCase{"QuotesArePartOfThePath", kFile, {"\"{T}/a.txt\""}, kFile},
        EraseCase{"MissingFile", kFile, {"{T}/none.txt"}, kFile}, EraseCase{"NoArguments", kFile, {}, kFile},
        EraseCase{"OnlyBlanks", kFile, {" ", " "}, kFile},
        EraseCase{"EmptyDirectoryKept", {{"d", directory()}}, {"{T}/d"}, {{"d", directory()}}},
        EraseCase{
            "DirectoryAndItsFilesKept", {{"d/a.txt", regular("a")}}, {"{T}/d"}, {{"d/a.txt", regular("a")}}},
        EraseCase{"LinkToFileRemovedTargetKept",
                  {{"a.txt", regular("a")}, {"l", symlink_to("a.txt")}},
                  {"{T}/l"},
                  {{"a.txt", regular("a")}}},
        EraseCase{"LinkToDirectoryRemovedDirectoryKept",
                  {{"d/a.txt", regular("a")}, {"l", symlink_to("d")}},
                  {"{T}/l"},
                  {{"d/a.txt", regular("a")}}},
        EraseCase{"LinkToDirectoryWithSlashNothingRemoved",
                  {{"d/a.txt", regular("a")}, {"l", symlink_to("d")}},
                  {"{T}/l/"},
                  {{"d/a.txt", regular("a")}, {"l", symlink_to("d")}}},
        EraseCase{
            "DanglingLinkRemoved", {{"l", symlink_to("gone")}, {"b.txt", regular("b")}}, {"{T}/l"}, kOnlyB},
        EraseCase{"StarMatchesOnlyItself",
                  {{"a*", regular("1")}, {"ab", regular("2")}, {"ac", regular("3")}},
                  {"{T}/a*"},
                  {{"ab", regular("2")}, {"ac", regular("3")}}},
        EraseCase{"StarWithoutSuchFileRemovesNothing",
                  {{"ab", regular("2")}, {"ac", regular("3")}},
                  {"{T}/a*"},
                  {{"ab", regular("2")}, {"ac", regular("3")}}},
        EraseCase{"StarAsDirectoryRemovesNothing",
                  {{"d/a.txt", regular("a")}},
                  {"{T}/d/*"},
                  {{"d/a.txt", regular("a")}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Read-only files ------------------------------------------------------

struct ReadOnlyCase {
    const char* name;
    mode_t mode;
    bool through_link;  // erasehop is given a symbolic link to the file
    bool removed;       // the named entry goes
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

// The second parameter runs erasehop as an unprivileged user: in a directory
// everyone may write to, unlink alone would remove any file.
class ErasehopReadOnly : public ::testing::TestWithParam<std::tuple<ReadOnlyCase, bool>> {};

TEST_P(ErasehopReadOnly, FileWithoutAnyWriteBitStays) {
    const auto& [c, unprivileged] = GetParam();
    if (unprivileged && ::geteuid() != 0) GTEST_SKIP() << "switching to an unprivileged user needs root";
    TempDir tmp("erasehop");
    Tree before{{"d", directory()}, {"d/a.txt", regular("a")}};
    if (c.through_link) before["d/l"] = symlink_to("a.txt");
    make_tree(tmp.path(), before);
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(tmp.file("d").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(tmp.file("d/a.txt").c_str(), c.mode), 0);
    RunOptions o;
    o.args = {tmp.file(c.through_link ? "d/l" : "d/a.txt")};
    o.unprivileged = unprivileged;

    const RunResult r = run(bin("erasehop"), o);

    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out + r.err, "");
    Tree after = before;
    if (c.removed) after.erase(c.through_link ? "d/l" : "d/a.txt");
    EXPECT_EQ(read_tree(tmp.path()), with_parents(after));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErasehopReadOnly,
    ::testing::Combine(::testing::Values(ReadOnlyCase{"Mode0444", 0444, false, false},
                                         ReadOnlyCase{"Mode0400", 0400, false, false},
                                         ReadOnlyCase{"Mode0555", 0555, false, false},
                                         ReadOnlyCase{"Mode0000", 0000, false, false},
                                         ReadOnlyCase{"Mode0644", 0644, false, true},
                                         ReadOnlyCase{"Mode0200", 0200, false, true},
                                         ReadOnlyCase{"Mode0020", 0020, false, true},
                                         // The link is no read-only file: it goes, the file stays.
                                         ReadOnlyCase{"LinkToReadOnlyFile", 0444, true, true}),
                       ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Unprivileged" : "AsCaller");
    });

}  // namespace
