// Runs the built copyhop on real files in a temporary directory.
#include "tests/filehelpers/file_tree.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace qso::test;
namespace fs = std::filesystem;

// Runs copyhop with `args` ("{T}" stands for `root`) and checks that it is silent.
RunResult copyhop(const fs::path& root, const std::vector<std::string>& args, bool unprivileged = false) {
    // `unprivileged` is passed through so that permission cases can run copyhop under another
    // user.
    RunOptions o;
    o.unprivileged = unprivileged;
    for (const auto& a : args) o.args.push_back(expand(a, root));
    // Running from the temporary root lets relative directory arguments such as "src" resolve
    // inside it.
    o.cwd = root.string();
    RunResult r = run(bin("copyhop"), o);
    // Every case expects copyhop to print nothing, even when it copies nothing or exits nonzero.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    return r;
}

// `lstat` describes a link itself rather than its target, so a replaced link shows up as a changed
// inode or type.
struct stat stat_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

// ---- Command lines and the files they leave ------------------------------

struct CopyCase {
    const char* name;
    Tree before;
    std::vector<std::string> args;
    int exit_code;
    // `read_tree` output is compared with this after `with_parents`, so any file not listed, such
    // as a leftover temporary file, makes the case fail.
    Tree after;  // the whole tree afterwards: a leftover file fails the case
};

// Without this, googletest would print the case as raw bytes in test names and failure messages.
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

const Tree kStart{{"src/a.txt", regular("new")}, {"dst", directory()}};

// Entries in `more` override same-named ones in `tree`, which lets one base tree be varied per
// case.
Tree with(Tree tree, const Tree& more) {
    for (const auto& [k, v] : more) tree[k] = v;
    return tree;
}

const Tree kCopied = with(kStart, {{"dst/a.txt", regular("new")}});
// The old contents are longer than "new", so a target rewritten in place without truncation would
// keep extra bytes and fail the comparison.
const Tree kOldTarget = with(kStart, {{"dst/a.txt", regular("old, longer than the new one")}});

class CopyhopCommandLine : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyhopCommandLine, LeavesExpectedFiles) {
    const CopyCase& c = GetParam();
    TempDir tmp("copyhop");
    make_tree(tmp.path(), c.before);
    const RunResult r = copyhop(tmp.path(), c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(read_tree(tmp.path()), with_parents(c.after));
}

// Exit codes seen here: 1 when the tail has no words, 2 with one or two words, and 0 otherwise,
// even when nothing is copied. Words are split only at blanks after the arguments are joined, so
// quotes and tabs stay inside words. "\"a.txt {T}/src\" {T}/dst" names the source "\"a.txt", which
// does not exist, so the tree is left as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyhopCommandLine,
    ::testing::Values(
        CopyCase{"OneArgumentPerWord", kStart, {"a.txt", "{T}/src", "{T}/dst"}, 0, kCopied},
        CopyCase{"SeveralBlanksInOneArgument", kStart, {"a.txt   {T}/src    {T}/dst"}, 0, kCopied},
        CopyCase{
            "EmptyArgumentsAddBlanks", kStart, {"", "a.txt", "", "{T}/src", "", "", "{T}/dst"}, 0, kCopied},
        CopyCase{"LeadingTabsAndBlanks", kStart, {"\t \t a.txt", "{T}/src", "{T}/dst"}, 0, kCopied},
        CopyCase{"FourthWordIgnored",
                 with(kStart, {{"other", directory()}}),
                 {"a.txt", "{T}/src", "{T}/dst", "{T}/other"},
                 0,
                 with(kCopied, {{"other", directory()}})},
        CopyCase{"RelativeDirectories", kStart, {"a.txt src dst"}, 0, kCopied},
        CopyCase{"DirectoriesEndingWithSlash", kStart, {"a.txt", "{T}/src/", "{T}/dst/"}, 0, kCopied},
        CopyCase{"NameWithSubdirectory",
                 {{"src/sub/a.txt", regular("new")}, {"dst/sub", directory()}},
                 {"sub/a.txt", "{T}/src", "{T}/dst"},
                 0,
                 {{"src/sub/a.txt", regular("new")}, {"dst/sub/a.txt", regular("new")}}},
        CopyCase{"TabBelongsToItsWord",
                 {{"src/a\tb.txt", regular("tab")}, {"dst", directory()}},
                 {"a\tb.txt", "{T}/src", "{T}/dst"},
                 0,
                 {{"src/a\tb.txt", regular("tab")}, {"dst/a\tb.txt", regular("tab")}}},
        CopyCase{"QuotesArePartOfTheName",
                 {{"src/\"q\"", regular("q")}, {"dst", directory()}},
                 {"\"q\"", "{T}/src", "{T}/dst"},
                 0,
                 {{"src/\"q\"", regular("q")}, {"dst/\"q\"", regular("q")}}},
        CopyCase{"QuotesDoNotGroupWords", kStart, {"\"a.txt {T}/src\" {T}/dst"}, 0, kStart},
        CopyCase{"ExistingTargetReplaced", kOldTarget, {"a.txt", "{T}/src", "{T}/dst"}, 0, kCopied},
        CopyCase{
            "SourceReachedThroughLinkCopiedAsFile",
            {{"real.txt", regular("real")}, {"src/a.txt", symlink_to("../real.txt")}, {"dst", directory()}},
            {"a.txt", "{T}/src", "{T}/dst"},
            0,
            {{"real.txt", regular("real")},
             {"src/a.txt", symlink_to("../real.txt")},
             {"dst/a.txt", regular("real")}}},
        CopyCase{"MissingSource", kOldTarget, {"none.txt", "{T}/src", "{T}/dst"}, 0, kOldTarget},
        CopyCase{"MissingTargetDirectory", kStart, {"a.txt", "{T}/src", "{T}/nowhere"}, 0, kStart},
        CopyCase{"DirectoryAsSourceKeepsOldTarget",
                 {{"src/a.txt/inner", regular("inner")}, {"dst/a.txt", regular("old")}},
                 {"a.txt", "{T}/src", "{T}/dst"},
                 0,
                 {{"src/a.txt/inner", regular("inner")}, {"dst/a.txt", regular("old")}}},
        // Opening a FIFO must not block, and reading it must not give an empty copy.
        CopyCase{"FifoAsSourceKeepsOldTarget",
                 {{"src/a.txt", fifo()}, {"dst/a.txt", regular("old")}},
                 {"a.txt", "{T}/src", "{T}/dst"},
                 0,
                 {{"src/a.txt", fifo()}, {"dst/a.txt", regular("old")}}},
        // The copy is complete before the rename fails: its temporary file must go.
        CopyCase{"TargetIsADirectory",
                 with(kStart, {{"dst/a.txt/keep", regular("keep")}}),
                 {"a.txt", "{T}/src", "{T}/dst"},
                 0,
                 with(kStart, {{"dst/a.txt", directory()}, {"dst/a.txt/keep", regular("keep")}})},
        CopyCase{"SameDirectoryTwice", kStart, {"a.txt", "{T}/src", "{T}/src"}, 0, kStart},
        CopyCase{"TargetLinksToSource",
                 with(kStart, {{"dst/a.txt", symlink_to("../src/a.txt")}}),
                 {"a.txt", "{T}/src", "{T}/dst"},
                 0,
                 with(kStart, {{"dst/a.txt", symlink_to("../src/a.txt")}})},
        // The link itself is replaced; the file it pointed to is left alone.
        CopyCase{"TargetLinkToOtherFileReplaced",
                 with(kStart, {{"other.txt", regular("other")}, {"dst/a.txt", symlink_to("../other.txt")}}),
                 {"a.txt", "{T}/src", "{T}/dst"},
                 0,
                 with(kCopied, {{"other.txt", regular("other")}})},
        CopyCase{"NoArguments", kStart, {}, 1, kStart},
        CopyCase{"OnlyBlanksAndTabs", kStart, {" \t ", "\t"}, 1, kStart},
        CopyCase{"OneWord", kStart, {"a.txt"}, 2, kStart},
        CopyCase{"TwoWords", kStart, {"a.txt", "{T}/src"}, 2, kStart},
        CopyCase{"TwoWordsAndTrailingBlanks", kStart, {"a.txt", "{T}/src", "  "}, 2, kStart},
        // A tab is no delimiter, so this is two words.
        CopyCase{"TabBetweenWords", kStart, {"a.txt\t{T}/src", "{T}/dst"}, 2, kStart}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Source and target the same file -------------------------------------

struct SameFileCase {
    const char* name;
    const char* target_dir;  // below the temporary directory
    enum { kNone, kHardLink, kSymLink } target_link;
};

void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

class CopyhopSameFile : public ::testing::TestWithParam<SameFileCase> {};

// A rewrite with equal bytes would pass a contents check; the inode, the
// link count and the modification time show that nothing was written.
TEST_P(CopyhopSameFile, LeavesFileUntouched) {
    // Each case reaches the same inode through a different target path: the same directory, a
    // roundabout spelling of it, a hard link or a symbolic link.
    const SameFileCase& c = GetParam();
    TempDir tmp("copyhop");
    const std::string source = tmp.file("src/a.txt");
    make_tree(tmp.path(), {{"src/a.txt", regular("data")}, {"dst", directory()}});
    if (c.target_link == SameFileCase::kHardLink) {
        ASSERT_EQ(::link(source.c_str(), tmp.file("dst/a.txt").c_str()), 0);
    } else if (c.target_link == SameFileCase::kSymLink) {
        fs::create_symlink(source, tmp.file("dst/a.txt"));
    }
    // Setting the source's times far in the past means any rewrite during the run would leave a
    // visibly newer modification time.
    const timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), old_times, 0), 0);
    const struct stat before = stat_of(source);
    const Tree tree_before = read_tree(tmp.path());

    // "dst/../src/." resolves to src, so a plain string comparison of directories would miss that
    // the two are the same.
    const RunResult r = copyhop(tmp.path(), {"a.txt", "{T}/src", std::string("{T}/") + c.target_dir});

    EXPECT_EQ(r.exit_code, 0);
    const struct stat after = stat_of(source);
    // A changed inode or link count would show that the file was replaced by rename, even if its
    // bytes are equal.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(read_tree(tmp.path()), tree_before);
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyhopSameFile,
                         ::testing::Values(SameFileCase{"SameDirectory", "src", SameFileCase::kNone},
                                           SameFileCase{"SameDirectoryOtherName", "dst/../src/.",
                                                        SameFileCase::kNone},
                                           SameFileCase{"HardLink", "dst", SameFileCase::kHardLink},
                                           SameFileCase{"SymbolicLink", "dst", SameFileCase::kSymLink}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- What the replaced target carries over -------------------------------

class CopyhopAttributes : public ::testing::TestWithParam<mode_t> {};

TEST_P(CopyhopAttributes, TargetGetsContentsModeAndModificationTime) {
    const mode_t mode = GetParam();
    TempDir tmp("copyhop");
    make_tree(tmp.path(), {{"src/a.txt", regular("new contents")}, {"dst/a.txt", regular("old")}});
    const std::string source = tmp.file("src/a.txt"), target = tmp.file("dst/a.txt");
    // The target starts at 0600, different from every tested source mode, so the mode check shows
    // the source's mode was carried over.
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(source.c_str(), mode), 0);
    // The array holds access time then modification time; the nonzero nanoseconds check that
    // sub-second precision of the modification time is kept.
    const timespec times[2] = {{981173106, 0}, {981173106, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);

    EXPECT_EQ(copyhop(tmp.path(), {"a.txt", "{T}/src", "{T}/dst"}).exit_code, 0);

    EXPECT_EQ(read_file(target), "new contents");
    const struct stat st = stat_of(target);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Masking with 07777 compares only permission, setuid, setgid and sticky bits, not the file
    // type.
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(st.st_mtim.tv_sec, 981173106);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
}

INSTANTIATE_TEST_SUITE_P(Modes, CopyhopAttributes, ::testing::Values(0640, 0444, 0755, 0600),
                         [](const auto& info) {
                             // Prints the mode as three octal digits: 0640 is 416, giving
                             // 416/64=6, 416/8%8=4 and 416%8=0, so "Mode640".
                             return "Mode" + std::to_string(info.param / 64) +
                                    std::to_string(info.param / 8 % 8) + std::to_string(info.param % 8);
                         });

// ---- The 300-byte path limit ---------------------------------------------

struct LengthCase {
    const char* name;
    std::size_t source_length, target_length;
    bool copied;
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.name; }

class CopyhopPathLimit : public ::testing::TestWithParam<LengthCase> {};

TEST_P(CopyhopPathLimit, LongerThan299BytesCopiesNothing) {
    const LengthCase& c = GetParam();
    TempDir tmp("copyhop");
    // The name carries a subdirectory so the paths can be long while every
    // component stays within NAME_MAX; the directories make up the rest.
    const std::string name = std::string(100, 'n') + "/" + std::string(100, 'f');
    // `base` counts the temporary root, the slash after it and the directory's lead letter.
    const std::size_t base = tmp.path().string().size() + 2;  // "{T}/s"
    // Guarantees that `dir_for` below pads with at least one 'x' instead of wrapping its unsigned
    // subtraction.
    ASSERT_LT(base + 1 + name.size() + 1, std::min(c.source_length, c.target_length))
        << "temporary path too long";
    // A directory below the temporary one whose joined path has `length` bytes.
    const auto dir_for = [&](char lead, std::size_t length) {
        std::string dir(1, lead);
        // The padding makes root, "/", the directory, "/" and `name` add up to exactly `length`:
        // the directory is `length - base - name.size()` bytes long.
        dir.append(length - base - 1 - name.size(), 'x');
        return dir;
    };
    const std::string src = dir_for('s', c.source_length), dst = dir_for('d', c.target_length);
    make_tree(tmp.path(),
              {{src + "/" + name, regular("long")}, {dst + "/" + name.substr(0, 100), directory()}});
    ASSERT_EQ(tmp.file(src).size() + 1 + name.size(), c.source_length);
    ASSERT_EQ(tmp.file(dst).size() + 1 + name.size(), c.target_length);

    const RunResult r = copyhop(tmp.path(), {name, "{T}/" + src, "{T}/" + dst});

    // Paths of 299 bytes are copied, and one byte more on either side gives exit code 3 and no
    // file.
    EXPECT_EQ(r.exit_code, c.copied ? 0 : 3);
    EXPECT_EQ(fs::exists(tmp.file(dst + "/" + name)), c.copied);
}

INSTANTIATE_TEST_SUITE_P(Cases, CopyhopPathLimit,
                         ::testing::Values(LengthCase{"BothAtLimit", 299, 299, true},
                                           LengthCase{"SourceOneOver", 300, 299, false},
                                           LengthCase{"TargetOneOver", 299, 300, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// File names of every legal length up to the longest: the temporary name
// beside the target must fit as well.
TEST(CopyhopLongNames, UpToTheLongestLegalNameAreCopied) {
    TempDir tmp("copyhop");
    fs::create_directory(tmp.path() / "s");
    fs::create_directory(tmp.path() / "d");
    // Each length runs as a separate copy into the same directory; odd lengths have an existing
    // target, so both creating and replacing are covered.
    for (std::size_t length = 246; length <= 255; ++length) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        write_file(tmp.file("s/" + name), "new " + std::to_string(length));
        if (length % 2) write_file(tmp.file("d/" + name), "old");  // replaced as well as created
        const RunResult r = copyhop(tmp.path(), {name, "s", "d"});
        EXPECT_EQ(r.exit_code, 0);
        ASSERT_TRUE(fs::exists(tmp.path() / "d" / name));
        EXPECT_EQ(read_file(tmp.file("d/" + name)), "new " + std::to_string(length));
    }
    // Exactly ten entries, one per length, means no temporary file was left beside any target.
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path() / "d"), fs::directory_iterator()), 10);
}

// ---- A read-only target ---------------------------------------------------

struct ReadOnlyCase {
    const char* name;
    mode_t target_mode;
    bool replaced;
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

// The second parameter runs copyhop as an unprivileged user: in a directory
// everyone may write to, the rename alone would replace any target.
class CopyhopReadOnlyTarget : public ::testing::TestWithParam<std::tuple<ReadOnlyCase, bool>> {};

TEST_P(CopyhopReadOnlyTarget, WithoutAnyWriteBitNothingIsCopied) {
    const auto& [c, unprivileged] = GetParam();
    // Switching to another user needs root, so without it only the as-caller variant runs.
    if (unprivileged && ::geteuid() != 0) GTEST_SKIP() << "switching to an unprivileged user needs root";
    TempDir tmp("copyhop");
    make_tree(tmp.path(), {{"src/a.txt", regular("new")}, {"dst/a.txt", regular("old")}});
    const std::string target = tmp.file("dst/a.txt");
    // "dst" is writable by everyone, so directory permissions would not stop a rename. Only the
    // target's own mode bits can decide whether it is replaced.
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(tmp.file("src").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(tmp.file("src/a.txt").c_str(), 0644), 0);
    ASSERT_EQ(::chmod(tmp.file("dst").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(target.c_str(), c.target_mode), 0);
    const struct stat before = stat_of(target);

    EXPECT_EQ(copyhop(tmp.path(), {"a.txt", "{T}/src", "{T}/dst"}, unprivileged).exit_code, 0);

    const struct stat after = stat_of(target);
    EXPECT_EQ(read_tree(tmp.path()),
              with_parents({{"src/a.txt", regular("new")}, {"dst/a.txt", regular(c.replaced ? "new" : "old")}}));
    if (!c.replaced) {
        // An unchanged inode and mode show the target was neither renamed over nor re-created with
        // equal contents.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyhopReadOnlyTarget,
    ::testing::Combine(::testing::Values(ReadOnlyCase{"Mode0444", 0444, false}, ReadOnlyCase{"Mode0400", 0400, false},
                                         ReadOnlyCase{"Mode0555", 0555, false}, ReadOnlyCase{"Mode0000", 0000, false},
                                         ReadOnlyCase{"Mode0644", 0644, true}, ReadOnlyCase{"Mode0200", 0200, true},
                                         ReadOnlyCase{"Mode0002", 0002, true}),
                       ::testing::Bool()),
    [](const auto& info) {
        // Each combination is named after the mode case, followed by "Unprivileged" or "AsCaller".
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Unprivileged" : "AsCaller");
    });

// ---- Temporary files of copies killed midway -----------------------------

// A file held open and locked, as a running copy holds its temporary file.
class LockedFile {
public:
    // `O_CLOEXEC` keeps the descriptor, and with it the lock, out of child processes, so copyhop
    // does not inherit it.
    explicit LockedFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        EXPECT_GE(fd_, 0) << path;
        // `LOCK_NB` makes this fail at once instead of waiting if the file is already locked.
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0) << path;
    }
    ~LockedFile() {
        // Closing the only descriptor releases the `flock` lock.
        if (fd_ >= 0) ::close(fd_);
    }
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

private:
    int fd_;
};

// Only unlocked regular files named exactly like copyhop's temporary files
// go; everything else near the name stays.
TEST(CopyhopLeftovers, NextCopyRemovesUnlockedTemporaryFilesOnly) {
    TempDir tmp("copyhop");
    // These must all survive: a locked name, six-character suffixes with the wrong length or a
    // '-', a different prefix, a directory and a link. Only the two six-character alphanumeric
    // regular files in `stale` match exactly.
    const Tree others{{"dst/.copyhop-Held01", regular("a copy still running")},
                      {"dst/.copyhop-Ab12C", regular("five characters")},
                      {"dst/.copyhop-Ab12Cde", regular("seven characters")},
                      {"dst/.copyhop-Ab-2Cd", regular("not made by mkstemp")},
                      {"dst/x.copyhop-Ab12Cd", regular("other name")},
                      {"dst/.copyhop-Dir123/keep", regular("in a directory")},
                      {"dst/.copyhop-Link12", symlink_to("../src/a.txt")}};
    const Tree stale{{"dst/.copyhop-Ab12Cd", regular("half a copy")}, {"dst/.copyhop-zZ09aq", regular("")}};
    make_tree(tmp.path(), with(with(kStart, others), stale));
    // The lock is held for the rest of the test, across the whole copyhop run.
    LockedFile running(tmp.file("dst/.copyhop-Held01"));

    EXPECT_EQ(copyhop(tmp.path(), {"a.txt", "{T}/src", "{T}/dst"}).exit_code, 0);

    // The stale files are gone; everything in `others` remains beside the completed copy.
    EXPECT_EQ(read_tree(tmp.path()), with_parents(with(kCopied, others)));
}

// ---- A copy that fails while writing -------------------------------------

// A file size limit makes the write fail halfway, as a full disk would.
TEST(CopyhopWriteFailure, KeepsOldTargetAndLeavesNoTemporaryFile) {
    TempDir tmp("copyhop");
    const Tree before{{"src/big.bin", regular(std::string(1 << 20, 'b'))}, {"dst/big.bin", regular("old")}};
    make_tree(tmp.path(), before);
    RunOptions o;
    // The shell lowers its file size limit, then `exec` replaces itself with copyhop, where `$0`
    // is the binary and `$@` its three arguments. 16 blocks is far below the 1 MiB source.
    o.args = {
        "-c",           "ulimit -f 16 && exec \"$0\" \"$@\"", bin("copyhop"), "big.bin", tmp.file("src"),
        tmp.file("dst")};
    const RunResult r = run("/bin/sh", o);
    // A zero signal means the size limit's signal did not end the process, and copyhop still exits
    // 0 and silently.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out + r.err, "");
    // Comparing against the tree as it was shows that the old target survives and that no
    // temporary file is left behind.
    EXPECT_EQ(read_tree(tmp.path()), with_parents(before));
}

}  // namespace
