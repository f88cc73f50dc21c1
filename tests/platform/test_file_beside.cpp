// Finding the file beside another in any letter case (a Paradox table's memo
// file), and what a directory holds, on real files whose folders have
// non-ASCII names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/directories.h"
#include "platform/file_beside.h"
#include "platform/file_status.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace qso::platform;
using qso::test::TempDir;
using qso::test::utf8_path;

// Gives a path's UTF-8 bytes, the form the platform helpers take, whatever the native path
// encoding is.
std::string text(const fs::path& p) {
    const std::u8string u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

struct ExtensionCase {
    const char* path;
    const char* expected;
};

class WithExtension : public ::testing::TestWithParam<ExtensionCase> {};

// The expectations show that only the part after the name's last dot is replaced: a leading dot
// starts a name rather than an extension (".DB" becomes ".DB.MB"), a trailing dot is replaced, and
// a dot in a folder name is left alone.
TEST_P(WithExtension, ReplacesTheLastExtensionOfTheName) {
    EXPECT_EQ(with_extension(GetParam().path, ".MB"), GetParam().expected) << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    AnyPlatform, WithExtension,
    ::testing::Values(ExtensionCase{"Contacts.DB", "Contacts.MB"}, ExtensionCase{"Contacts", "Contacts.MB"},
                      ExtensionCase{"Contacts.", "Contacts.MB"}, ExtensionCase{"a.b.DB", "a.b.MB"},
                      ExtensionCase{".DB", ".DB.MB"}, ExtensionCase{"..DB", "..MB"},
                      ExtensionCase{"log.d/Contacts", "log.d/Contacts.MB"},
                      ExtensionCase{"/logs/J\xC3\xBCrgen/Contacts.DB", "/logs/J\xC3\xBCrgen/Contacts.MB"}));
#ifdef _WIN32
// Backslash separators and a drive-relative name such as C:Contacts.DB are handled the same way.
INSTANTIATE_TEST_SUITE_P(Windows, WithExtension,
                         ::testing::Values(ExtensionCase{R"(C:\log.d\Contacts)", R"(C:\log.d\Contacts.MB)"},
                                           ExtensionCase{R"(C:\a.b\c.DB)", R"(C:\a.b\c.MB)"},
                                           ExtensionCase{"C:Contacts.DB", "C:Contacts.MB"}));
#endif

// What a folder holds beside the table "Contacts.DB", and which of it is the
// memo file: null when none is.
struct BesideCase {
    // Shown as the test's name after spaces become underscores.
    const char* name;
    std::vector<const char*> files;
    std::vector<const char*> directories;
    // Null when no memo should be found.
    const char* memo;
};

class FindBeside : public ::testing::TestWithParam<BesideCase> {};

TEST_P(FindBeside, FindsTheMemoInAnyLetterCaseInAFolderOfAnyName) {
    const BesideCase& c = GetParam();
    // Each case runs in a plain folder and in folders with non-ASCII letters, a space and an
    // apostrophe.
    for (const char* folder : {"plain", "J\xC3\xBCrgen", "\xE6\x97\xA5\xE8\xAA\x8C J\xC3\xB6rg's log"}) {
        SCOPED_TRACE(folder);
        TempDir base("beside");
        const fs::path dir = base.path() / utf8_path(folder);
        fs::create_directory(dir);
        qso::test::write_file(text(dir / "Contacts.DB"), "table");
        // Each file holds its own name, so reading what was found shows which file it was.
        for (const char* f : c.files) qso::test::write_file(text(dir / utf8_path(f)), f);
        for (const char* d : c.directories) fs::create_directory(dir / utf8_path(d));

        const std::optional<std::string> found = find_file_beside(text(dir / "Contacts.DB"), ".MB");
        if (!c.memo) {
            EXPECT_FALSE(found.has_value()) << *found;
            continue;
        }
        ASSERT_TRUE(found.has_value());
        // The file written under that name, whatever spelling the system
        // finds it by (Windows folders ignore letter case themselves).
        EXPECT_EQ(qso::test::read_file(*found), c.memo);
        // Checks that the found path and the expected name lead to the same file on disk, however
        // the name is spelled.
        EXPECT_EQ(identity_of(*found), identity_of(text(dir / utf8_path(c.memo))));
#ifndef _WIN32
        // On POSIX the name comes back exactly as it is spelled in the folder.
        EXPECT_EQ(*found, text(dir / c.memo));
#endif
    }
}

// Only a regular file whose whole name is the table's stem plus .MB, in any ASCII letter case,
// counts: longer or shorter names, other extensions and folders of the right name do not.
INSTANTIATE_TEST_SUITE_P(
    AnyPlatform, FindBeside,
    ::testing::Values(BesideCase{"exact", {"Contacts.MB"}, {}, "Contacts.MB"},
                      BesideCase{"lower case", {"contacts.mb"}, {}, "contacts.mb"},
                      BesideCase{"mixed case", {"CONTACTS.Mb"}, {}, "CONTACTS.Mb"},
                      BesideCase{"among others", {"a.MB", "Contacts.MB.bak", "Contacts.M", "xcontacts.mb", "contacts.mb"}, {}, "contacts.mb"},
                      BesideCase{"none", {}, {}, nullptr},
                      BesideCase{"other names only", {"Contacts.MB.bak", "Contact.MB", "Contacts.PX"}, {}, nullptr},
                      BesideCase{"a folder of that name", {}, {"contacts.mb"}, nullptr},
                      BesideCase{"a folder and the file", {"Other.MB"}, {"Contacts.MB"}, nullptr}),
    [](const ::testing::TestParamInfo<BesideCase>& info) {
        // Test names may hold only letters, digits and underscores, so spaces are replaced.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

#ifndef _WIN32
// Letter case beyond ASCII is not folded: a table copied from Windows has
// its memo name in the case Windows kept, which differs from the table's in
// ASCII letters only when it differs at all.
TEST(FindBesidePosix, FoldsAsciiLettersOnlyAndFollowsLinks) {
    TempDir dir("beside-posix");
    qso::test::write_file(dir.file("Caf\xC3\xA9.DB"), "table");
    qso::test::write_file(dir.file("CAF\xC3\x89.MB"), "memo");
    // É and é differ in bytes beyond ASCII, so no match is found.
    EXPECT_FALSE(find_file_beside(dir.file("Caf\xC3\xA9.DB"), ".MB").has_value());
    qso::test::write_file(dir.file("CAF\xC3\xA9.mb"), "memo");
    // Only the ASCII letters differ in case here, so this name matches and is returned as spelled
    // in the folder.
    EXPECT_EQ(find_file_beside(dir.file("Caf\xC3\xA9.DB"), ".MB"), dir.file("CAF\xC3\xA9.mb"));

    // A link to a memo file counts; a link to nothing does not.
    qso::test::write_file(dir.file("Contacts.DB"), "table");
    fs::create_symlink("nowhere", dir.path() / "contacts.mb");
    // The link points to nothing, so it does not count as a memo file.
    EXPECT_FALSE(find_file_beside(dir.file("Contacts.DB"), ".MB").has_value());
    qso::test::write_file(dir.file("real memo"), "memo");
    fs::create_symlink("real memo", dir.path() / "CONTACTS.MB");
    // The link's own name is returned, not the name of its target.
    EXPECT_EQ(find_file_beside(dir.file("Contacts.DB"), ".MB"), dir.file("CONTACTS.MB"));
}

TEST(FindBesidePosix, ATableWithoutAFolderLooksInTheCurrentOne) {
    TempDir dir("beside-cwd");
    qso::test::write_file(dir.file("Contacts.DB"), "table");
    qso::test::write_file(dir.file("contacts.mb"), "memo");
    const std::string before = current_directory();
    // The previous directory is restored before any expectation, so a wrong result cannot leave
    // later tests in the temporary folder.
    ASSERT_TRUE(change_directory(dir.path().string()));
    const std::optional<std::string> found = find_file_beside("Contacts.DB", ".MB");
    ASSERT_TRUE(change_directory(before));
    // A table named without a folder yields a path relative to the current directory.
    EXPECT_EQ(found, std::optional<std::string>("./contacts.mb"));
}
#endif

TEST(NamesInDirectory, EveryNameInUtf8AndNothingElse) {
    TempDir base("names");
    const fs::path dir = base.path() / utf8_path("J\xC3\xBCrgen \xE6\x97\xA5");
    fs::create_directory(dir);
    std::vector<std::string> expected = {"a.adi", "Caf\xC3\xA9.DB", "\xE6\x97\xA5\xE8\xAA\x8C.MB", "sub"};
    // All but the last name are files; "sub" is made as a folder next.
    for (std::size_t i = 0; i + 1 < expected.size(); ++i) qso::test::write_file(text(dir / utf8_path(expected[i])), "x");
    fs::create_directory(dir / "sub");
    qso::test::write_file(text(dir / "sub" / "inner"), "x");
    // Entries of one level only: "sub" is listed but "inner" inside it is not, and the order is
    // not fixed, hence the sort.
    std::vector<std::string> got = names_in_directory(text(dir));
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(names_in_directory(text(dir / "absent")).empty());
    // A missing folder and a path naming a file both give no names.
    EXPECT_TRUE(names_in_directory(text(dir / "a.adi")).empty());
}

struct KindCase {
    const char* name;
    EntryKind kind;
    bool not_regular;
};

class NotRegular : public ::testing::TestWithParam<KindCase> {};

TEST_P(NotRegular, OneAnswerForEveryKindOfEntry) {
    TempDir dir("kinds");
    const std::string path = dir.file("entry");
    const std::string what = GetParam().name;
    // For "missing" nothing is created at the path.
    if (what == "file") qso::test::write_file(path, "x");
    if (what == "directory") fs::create_directory(utf8_path(path));
#ifndef _WIN32
    if (what == "link to a file") {
        qso::test::write_file(dir.file("target"), "x");
        fs::create_symlink("target", utf8_path(path));
    }
    // Links are followed: a link to a device is "other", a link to a file is regular, and a link
    // to nothing counts as no entry.
    if (what == "link to a device") fs::create_symlink("/dev/null", utf8_path(path));
    if (what == "dangling link") fs::create_symlink("nowhere", utf8_path(path));
#endif
    EXPECT_EQ(kind_of(path), GetParam().kind);
    // True only for entries that exist and are not regular files, so a missing path and a dangling
    // link both give false.
    EXPECT_EQ(exists_but_not_regular(path), GetParam().not_regular);
}

INSTANTIATE_TEST_SUITE_P(AnyPlatform, NotRegular,
                         ::testing::Values(KindCase{"missing", EntryKind::none, false},
                                           KindCase{"file", EntryKind::regular, false},
                                           KindCase{"directory", EntryKind::directory, true}),
                         [](const auto& info) { return std::string(info.param.name); });
#ifndef _WIN32
INSTANTIATE_TEST_SUITE_P(Posix, NotRegular,
                         ::testing::Values(KindCase{"link to a file", EntryKind::regular, false},
                                           KindCase{"link to a device", EntryKind::other, true},
                                           KindCase{"dangling link", EntryKind::none, false}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });
#endif

}  // namespace
