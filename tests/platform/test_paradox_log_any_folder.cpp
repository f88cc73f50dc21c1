// qsokeep on a Paradox log in a folder of any name: the memo file is found
// beside the table (in any letter case) and the backup has the same bytes on
// every system. The expected bytes are kept in tests/data, so the Linux and
// the Windows build (under wine) are held to one file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/paradox_writer.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

namespace fs = std::filesystem;

std::string text(const fs::path& p) {
    const std::u8string u8 = p.lexically_normal().make_preferred().u8string();
    return std::string(u8.begin(), u8.end());
}

// Rows with every byte value but NUL in an Alpha field and in the memo,
// tag-like text and line breaks, and memos in the record, in a shared memo
// block and in blocks of their own.
std::vector<px::Row> hostile_rows() {
    std::vector<px::Row> rows;
    for (int i = 0; i < 24; ++i) {
        px::Row row(22);
        row[0] = "2024/03/" + std::to_string(10 + i % 19);
        row[1] = "12:" + std::to_string(10 + i) + ":00";
        row[2] = "K" + std::to_string(i) + "AB";
        row[4] = i % 2 ? "SSB" : "Pactor2";
        std::string bytes;
        for (int k = 0; k < 60; ++k) bytes += static_cast<char>(1 + (i * 60 + k) % 255);
        row[16] = bytes;
        row[9] = "J\xF6rg <eor> <call:4>X";
        std::string memo = "<eor>\r\n<call:2>AB\n\r";
        for (int k = 1; k < 256; ++k) memo += static_cast<char>(k);
        row[17] = memo + std::string(static_cast<std::size_t>(i % 4) * 1500, static_cast<char>('a' + i));
        rows.push_back(row);
    }
    rows.push_back(px::Row(22));  // an empty row
    return rows;
}

RunResult keep(const fs::path& dir) {
    RunOptions o;
#ifdef _WIN32
    // As a Windows caller starts it: the folder in double quotes.
    o.command_line = "\"" + bin("qsokeep") + "\" \"" + text(dir) + "\"";
#else
    o.args = {text(dir)};
#endif
    return run(bin("qsokeep"), o);
}

struct FolderCase {
    const char* name;
    const char* folder;
    const char* memo_name;  // the memo file's name beside "Contacts.DB"
};

class ParadoxLogAnyFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(ParadoxLogAnyFolder, BackupHasTheSameBytesOnEverySystem) {
    const FolderCase& c = GetParam();
    TempDir base("paradox-folder");
    const fs::path dir = base.path() / utf8_path(c.folder);
    fs::create_directories(dir);
    px::TableLayout layout;
    layout.fields = px::log_fields(22, 80, 1);
    const px::Files files = px::make_table(layout, hostile_rows());
    write_file(text(dir / "Contacts.DB"), files.db);
    write_file(text(dir / utf8_path(c.memo_name)), files.mb);

    const RunResult r = keep(dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string got = read_file(text(dir / "SysBackup.adi"));
    const std::string expected = read_file(std::string(QSO_TEST_DATA_DIR) + "/paradox/any-folder-backup.adi");
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "first difference at byte "
                                 << std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first -
                                        got.begin();
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ParadoxLogAnyFolder,
    ::testing::Values(FolderCase{"ascii", "log", "Contacts.MB"},
                      FolderCase{"umlaut", "J\xC3\xBCrgen", "Contacts.MB"},
                      FolderCase{"umlaut_deep_memo_in_small_letters", "Users/J\xC3\xBCrgen/Documents/Log", "contacts.mb"},
                      FolderCase{"cjk_cyrillic_blanks_memo_in_mixed_case",
                                 "\xE6\x97\xA5\xE8\xAA\x8C J\xC3\xB6rg's log \xD0\x96", "CONTACTS.Mb"}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qso::test
