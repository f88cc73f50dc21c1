// The platform layer on real files in a temporary directory: paths, file
// status, the current directory, removal.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/directories.h"
#include "platform/file_status.h"
#include "platform/paths.h"
#include "platform/read_only_file.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace qso::platform;
using qso::test::TempDir;

std::string text(fs::path p) {
    const std::u8string u8 = p.make_preferred().u8string();
    return std::string(u8.begin(), u8.end());
}

struct PathCase {
    const char* path;
    bool absolute;
    const char* directory;
};

class Paths : public ::testing::TestWithParam<PathCase> {};

TEST_P(Paths, AbsoluteAndDirectory) {
    EXPECT_EQ(is_absolute_path(GetParam().path), GetParam().absolute) << GetParam().path;
    EXPECT_EQ(directory_of(GetParam().path), GetParam().directory) << GetParam().path;
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Windows, Paths,
                         ::testing::Values(PathCase{R"(C:\log\SysBackup.adi)", true, R"(C:\log\)"},
                                           PathCase{R"(C:/log/SysBackup.adi)", true, R"(C:/log/)"},
                                           PathCase{R"(\\server\share\a.adi)", true, R"(\\server\share\)"},
                                           PathCase{R"(\log\a.adi)", true, R"(\log\)"},
                                           PathCase{R"(C:a.adi)", false, R"(C:)"},
                                           PathCase{R"(log\a.adi)", false, R"(log\)"},
                                           PathCase{R"(a.adi)", false, R"(.\)"},
                                           PathCase{R"(C:\)", true, R"(C:\)"},
                                           PathCase{"", false, R"(.\)"}));
#else
INSTANTIATE_TEST_SUITE_P(Posix, Paths,
                         ::testing::Values(PathCase{"/log/SysBackup.adi", true, "/log/"},
                                           PathCase{"/a.adi", true, "/"},
                                           PathCase{"log/a.adi", false, "log/"},
                                           PathCase{R"(C:\log\a.adi)", false, "./"},
                                           PathCase{"a.adi", false, "./"},
                                           PathCase{"", false, "./"}));
#endif

TEST(FileStatus, FilesDirectoriesAndReadOnly) {
    TempDir dir("platform");
    const fs::path file = dir.path() / "a.adi";
    qso::test::write_file(text(file), "x");
    EXPECT_TRUE(file_exists(text(file)));
    EXPECT_FALSE(file_exists(text(dir.path())));
    EXPECT_FALSE(file_exists(text(dir.path() / "absent")));
    EXPECT_FALSE(is_read_only(text(file)));
    EXPECT_FALSE(is_read_only(text(dir.path() / "absent")));

    fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_TRUE(is_read_only(text(file)));
    EXPECT_TRUE(entry_is_read_only(text(file)));
    EXPECT_TRUE(file_exists(text(file)));
}

TEST(FileStatus, RemoveTakesFilesOnly) {
    TempDir dir("platform-rm");
    const fs::path file = dir.path() / "a.adi";
    const fs::path sub = dir.path() / "sub";
    qso::test::write_file(text(file), "x");
    fs::create_directory(sub);
    EXPECT_TRUE(remove_file(text(file)));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(remove_file(text(file)));
    EXPECT_FALSE(remove_file(text(sub)));
    EXPECT_TRUE(fs::is_directory(sub));
}

// A directory whose name holds blanks and non-ASCII letters is reached by
// its UTF-8 name, as the programs get it from their command line.
TEST(Directories, ChangeAndReadBackAnyName) {
    TempDir dir("platform-cd");
    const std::string name = "J\xC3\xB6rg's log \xE6\x97\xA5\xE8\xAA\x8C";
    const fs::path sub = dir.path() / fs::path(std::u8string(name.begin(), name.end()));
    fs::create_directory(sub);
    const std::string before = current_directory();
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(change_directory(text(sub)));
    const std::string now = current_directory();
    EXPECT_TRUE(change_directory(before));
    EXPECT_TRUE(fs::equivalent(fs::path(std::u8string(now.begin(), now.end())), sub)) << now;
    EXPECT_FALSE(change_directory(text(dir.path() / "absent")));
}

TEST(ReadOnlyFileTest, ReadsEveryByteUnchangedByAnyName) {
    TempDir dir("platform-read");
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    bytes += "\r\n\n\r\x1a end";  // no line-end or end-of-file translation
    const std::string name = "Caf\xC3\xA9 log.adi";
    const fs::path file = dir.path() / fs::path(std::u8string(name.begin(), name.end()));
    {
        std::ofstream out(file, std::ios::binary);
        out << bytes;
    }
    auto f = ReadOnlyFile::open(text(file));
    ASSERT_TRUE(f.has_value());
    std::string got;
    char buf[7];
    while (auto n = f->read(buf, sizeof buf)) {
        if (*n == 0) break;
        got.append(buf, *n);
    }
    EXPECT_EQ(got, bytes);
    ASSERT_TRUE(f->rewind());
    auto n = f->read(buf, 3);
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(std::string(buf, *n), bytes.substr(0, 3));
    EXPECT_FALSE(ReadOnlyFile::open(text(dir.path())).has_value());
    EXPECT_FALSE(ReadOnlyFile::open(text(dir.path() / "absent")).has_value());
}

}  // namespace

namespace {

TEST(ReadOnlyFileTest, ReadAtAnyOffsetLeavesThePositionAlone) {
    qso::test::TempDir dir("platform-read-at");
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 7);
    qso::test::write_file(dir.file("table.db"), bytes);
    auto f = qso::platform::ReadOnlyFile::open_regular(dir.file("table.db"));
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->size(), std::optional<std::uint64_t>(bytes.size()));
    char buf[64];
    ASSERT_EQ(f->read(buf, 10), std::optional<std::size_t>(10));
    for (std::uint64_t offset : {0ull, 1ull, 500ull, 990ull, 999ull}) {
        const auto n = f->read_at(offset, buf, sizeof buf);
        ASSERT_TRUE(n.has_value());
        EXPECT_EQ(std::string(buf, *n), bytes.substr(offset, sizeof buf)) << offset;
    }
    EXPECT_EQ(f->read_at(1000, buf, sizeof buf), std::optional<std::size_t>(0));
    EXPECT_EQ(f->read_at(5000, buf, sizeof buf), std::optional<std::size_t>(0));
    ASSERT_EQ(f->read(buf, 5), std::optional<std::size_t>(5));
    EXPECT_EQ(std::string(buf, 5), bytes.substr(10, 5));
    EXPECT_FALSE(qso::platform::ReadOnlyFile::open_regular(dir.path().string()).has_value());
}

}  // namespace

// The environment as UTF-8 text: unset, empty and set apart, and on Windows
// a value outside the ANSI code page intact.
#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif
#include "platform/process.h"

namespace qso::platform {
namespace {

void set_variable(const char* name, const char* utf8_value) {
#ifdef _WIN32
    std::wstring wide_name(name, name + std::strlen(name));
    if (!utf8_value) {
        ::SetEnvironmentVariableW(wide_name.c_str(), nullptr);
        return;
    }
    int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8_value, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8_value, -1, wide.data(), n);
    ::SetEnvironmentVariableW(wide_name.c_str(), wide.c_str());
#else
    if (utf8_value) ::setenv(name, utf8_value, 1);
    else ::unsetenv(name);
#endif
}

TEST(EnvironmentVariable, TellsUnsetEmptyAndSetApart) {
    const std::string long_value(5000, 'x');
    for (const char* value : {static_cast<const char*>(nullptr), "", "plain", "B\xC3\xBCro \xE2\x82\xAC \xF0\x9F\x93\xBB",
                              long_value.c_str()}) {
        SCOPED_TRACE(value ? value : "(unset)");
        set_variable("QSO_TEST_ENVIRONMENT", value);
        const std::optional<std::string> got = environment_variable("QSO_TEST_ENVIRONMENT");
        if (!value) {
            EXPECT_FALSE(got.has_value());
        } else {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, value);
        }
    }
    set_variable("QSO_TEST_ENVIRONMENT", nullptr);
}

}  // namespace
}  // namespace qso::platform
