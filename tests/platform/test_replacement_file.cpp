// The atomic replacement on real files: the old file survives every path
// that does not end in replace_target(), leftovers of killed runs go, and a
// file a running writer holds stays.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/read_only_file.h"
#include "platform/replacement_file.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using qso::platform::ReadOnlyFile;
using qso::platform::ReplacementFile;
using qso::test::TempDir;

std::string text(fs::path p) {
    const std::u8string u8 = p.make_preferred().u8string();
    return std::string(u8.begin(), u8.end());
}

std::string every_byte() {
    std::string bytes;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes + "\r\n\n\r\x1a";
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(text(e.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

ReplacementFile start(const fs::path& target, const std::string& marker = ".partial-") {
    std::string error;
    auto file = ReplacementFile::create(text(target), text(target) + marker, error);
    if (!file) throw std::runtime_error("cannot create a replacement: " + error);
    return std::move(*file);
}

TEST(ReplacementFileTest, ReplacesTheTargetWithEveryByteUnchanged) {
    TempDir dir("replace");
    // A name with blanks and non-ASCII letters, as a data directory may have.
    const std::string name = "Sys Backup \xC3\xA9t\xC3\xA9.adi";
    const fs::path target = dir.path() / fs::path(std::u8string(name.begin(), name.end()));
    qso::test::write_file(text(target), "old");
    {
        ReplacementFile file = start(target);
        ASSERT_TRUE(file.write(every_byte().substr(0, 100)));
        ASSERT_TRUE(file.write(every_byte().substr(100)));
        EXPECT_EQ(qso::test::read_file(text(target)), "old");  // untouched until replaced
        ASSERT_TRUE(file.keep_permissions_of_target()) << file.error_text();
        ASSERT_TRUE(file.flush_to_disk()) << file.error_text();
        ASSERT_TRUE(file.replace_target()) << file.error_text();
    }
    EXPECT_EQ(qso::test::read_file(text(target)), every_byte());
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{name});
}

TEST(ReplacementFileTest, WithoutReplaceTheOldFileStaysAndTheTemporaryFileGoes) {
    TempDir dir("replace-abandon");
    const fs::path target = dir.path() / "SysBackup.adi";
    qso::test::write_file(text(target), every_byte());
    for (int stop_after = 0; stop_after < 3; ++stop_after) {
        ReplacementFile file = start(target);
        ASSERT_TRUE(fs::exists(file.temp_path()));
        file.write("new");
        if (stop_after >= 1) file.keep_permissions_of_target();
        if (stop_after >= 2) file.flush_to_disk();
    }
    EXPECT_EQ(qso::test::read_file(text(target)), every_byte());
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"SysBackup.adi"});
}

TEST(ReplacementFileTest, MissingTargetIsCreated) {
    TempDir dir("replace-new");
    const fs::path target = dir.path() / "SysBackup.adi";
    ReplacementFile file = start(target);
    ASSERT_TRUE(file.write("x"));
    ASSERT_TRUE(file.keep_permissions_of_target());
    ASSERT_TRUE(file.flush_to_disk());
    ASSERT_TRUE(file.replace_target());
    EXPECT_EQ(qso::test::read_file(text(target)), "x");
}

TEST(ReplacementFileTest, MissingDirectoryFailsWithTheSystemsReason) {
    TempDir dir("replace-nodir");
    const fs::path target = dir.path() / "absent" / "SysBackup.adi";
    std::string error;
    EXPECT_FALSE(ReplacementFile::create(text(target), text(target) + ".partial-", error).has_value());
    EXPECT_FALSE(error.empty());
}

TEST(ReplacementFileTest, CopyTakesTheSourcesTimeAndReadOnlyState) {
    TempDir dir("replace-copy");
    const fs::path source = dir.path() / "in.txt";
    const fs::path target = dir.path() / "out.txt";
    qso::test::write_file(text(source), "copied");
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(source, when);
    fs::permissions(source, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    auto in = ReadOnlyFile::open_regular(text(source));
    ASSERT_TRUE(in.has_value());
    {
        ReplacementFile file = start(target, ".copy-");
        ASSERT_TRUE(file.write("copied"));
        ASSERT_TRUE(file.take_permissions_and_time_of(*in)) << file.error_text();
        ASSERT_TRUE(file.flush_to_disk());
        ASSERT_TRUE(file.replace_target()) << file.error_text();
    }
    EXPECT_EQ(qso::test::read_file(text(target)), "copied");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::none);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(fs::last_write_time(target) - when).count(), 0);
}

#ifndef _WIN32
TEST(ReplacementFileTest, KeepsThePermissionBitsOfTheOldFile) {
    TempDir dir("replace-mode");
    const fs::path target = dir.path() / "SysBackup.adi";
    qso::test::write_file(text(target), "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ReplacementFile file = start(target);
    ASSERT_TRUE(file.keep_permissions_of_target());
    ASSERT_TRUE(file.replace_target());
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}
#endif

TEST(RemoveStaleReplacements, RemovesLeftoversOnlyAndNeverAHeldFile) {
    TempDir dir("replace-stale");
    const fs::path target = dir.path() / "SysBackup.adi";
    const std::string prefix = text(target) + ".partial-";
    for (const char* name : {"SysBackup.adi.partial-abc123", "SysBackup.adi.partial-ZZZZZZ",
                             "SysBackup.adi.partial-abc12", "SysBackup.adi.partial-abc1234",
                             "SysBackup.adi.partial-ab.123", "Other.adi.partial-abc123", "SysBackup.adi"})
        qso::test::write_file(text(dir.path() / name), "x");
    // A leftover of a copy of a read-only file is read-only itself.
    fs::permissions(dir.path() / "SysBackup.adi.partial-ZZZZZZ", fs::perms::owner_write | fs::perms::group_write |
                                                                      fs::perms::others_write,
                    fs::perm_options::remove);
    fs::create_directory(dir.path() / "SysBackup.adi.partial-dir123");
    ReplacementFile running = start(target);
    const std::string held = text(fs::path(running.temp_path()).filename());

    qso::platform::remove_stale_replacements(prefix);

    std::vector<std::string> expected{"Other.adi.partial-abc123", "SysBackup.adi", "SysBackup.adi.partial-ab.123",
                                      "SysBackup.adi.partial-abc12", "SysBackup.adi.partial-abc1234",
                                      "SysBackup.adi.partial-dir123", held};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(dir.path()), expected);
    ASSERT_TRUE(running.write("still mine"));
    ASSERT_TRUE(running.replace_target());
    EXPECT_EQ(qso::test::read_file(text(target)), "still mine");
}

}  // namespace
