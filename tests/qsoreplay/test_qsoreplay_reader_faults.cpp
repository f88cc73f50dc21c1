// Backup files that the reader once read wrong, restored by the built
// qsoreplay (and, where qsokeep wrote them, backed up by the built qsokeep):
// every contact comes back once, with its whole values, and the summary says so.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/contact_log.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

namespace fs = std::filesystem;

std::string record(const std::string& date, const std::string& call, const std::string& comment_field) {
    return "<qso_date:8>" + date + "<time_on:4>1200<call:" + std::to_string(call.size()) + ">" + call + comment_field +
           "<eor>\r\n";
}

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

struct Restored {
    std::string callsign;
    std::string remarks;
};

struct FileCase {
    std::string name;
    std::string file;
    std::vector<Restored> rows;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

const std::string kCjk = repeat("\xE6\xBC\xA2", 2100);      // 2,100 characters of 3 bytes
const std::string kCyrillic = repeat("\xD0\x96", 4097);    // 4,097 characters of 2 bytes

std::vector<FileCase> file_cases() {
    return {
        // A length too long by exactly its record end, then the next record.
        {"length_too_long_by_a_record_end",
         record("20240301", "K1AB", "<comment:10>hello") + record("20240302", "W1AW", "<comment:3>bye"),
         {{"K1AB", "hello"}, {"W1AW", "bye"}}},
        // The same as the file's only record, with its CR LF at the end.
        {"length_too_long_by_a_record_end_and_its_line_end",
         "<qso_date:8>20240301<time_on:4>1200<call:4>K1AB<comment:10>abc<eor>\r\n", {{"K1AB", "abc"}}},
        // No header, a blank first, and end-of-header text in a value.
        {"headerless_with_end_of_header_text_in_a_value",
         " " + record("20240301", "K1AB", "") + record("20240302", "W1AW", "<comment:7>a<eoh>b") +
             record("20240303", "N0XX", "") + record("20240304", "K9ZZ", ""),
         {{"K1AB", ""}, {"W1AW", "a<eoh>b"}, {"N0XX", ""}, {"K9ZZ", ""}}},
        // Lengths that count characters, far more bytes than characters.
        {"character_counted_cjk_remark", record("20240301", "K1AB", "<comment:2100>" + kCjk), {{"K1AB", kCjk}}},
        {"character_counted_cyrillic_remark", record("20240301", "K1AB", "<comment:4097>" + kCyrillic),
         {{"K1AB", kCyrillic}}},
    };
}

class ReplayReaderFaults : public testing::TestWithParam<FileCase> {};

TEST_P(ReplayReaderFaults, EveryContactComesBackWhole) {
    const FileCase& c = GetParam();
    TempDir dir{"reader-faults"};
    create_log(dir.file("Contacts.DB"));
    write_file(dir.file("SysBackup.adi"), c.file);
    RunOptions o;
    o.args = {dir.path().string()};
    o.stdin_text = "k1op\n";
    const RunResult r = run(bin("qsoreplay"), o);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string n = std::to_string(c.rows.size());
    EXPECT_NE(r.err.find("Read " + n + " records from " + dir.file("SysBackup.adi") + ": " + n + " rows added, 0 dropped"),
              std::string::npos)
        << r.err;
    const std::vector<ContactRow> rows = read_rows(dir.file("Contacts.DB"));
    ASSERT_EQ(rows.size(), c.rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][Column::Callsign], c.rows[i].callsign) << i;
        EXPECT_EQ(rows[i][Column::Remarks], c.rows[i].remarks) << i << ": " << rows[i][Column::Remarks].size() << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ReplayReaderFaults, testing::ValuesIn(file_cases()),
                         [](const testing::TestParamInfo<FileCase>& info) { return info.param.name; });

// Our own backup of values with tag text followed by more than 64 KiB comes
// back exactly, and the fields after them too.
TEST(ReaderFaultsRoundTrip, TagTextFollowedByALongTextInOurOwnBackup) {
    TempDir dir{"reader-faults"};
    const std::string log = dir.file("Contacts.DB");
    create_log(log);
    const std::vector<std::string> remarks = {
        "see <eor> below " + std::string(80000, 'r'),
        "<call:4>W1AW " + std::string(70000, 's') + " <eor>",
        "<EOR>" + repeat("line\r\n", 20000) + "end",
    };
    std::vector<ContactRow> stored;
    for (std::size_t i = 0; i < remarks.size(); ++i) {
        stored.push_back(make_row({{Column::Date, "2024/03/0" + std::to_string(i + 1)}, {Column::Time, "12:00:00"},
                                   {Column::Callsign, "K" + std::to_string(i) + "AB"}, {Column::Remarks, remarks[i]},
                                   {Column::Address, "12 Elm Road\r\nBoston"}, {Column::Operator, "K1OP"},
                                   {Column::QSLInfo, "bureau"}}));
    }
    insert_rows(log, stored);
    RunOptions keep;
    keep.args = {dir.path().string()};
    const RunResult k = run(bin("qsokeep"), keep);
    ASSERT_EQ(k.exit_code, 0) << k.err;

    fs::create_directory(dir.path() / "restored");
    create_log(dir.file("restored/Contacts.DB"));
    fs::copy_file(dir.file("SysBackup.adi"), dir.file("restored/SysBackup.adi"));
    RunOptions replay;
    replay.args = {dir.file("restored")};
    replay.stdin_text = "k1op\n";
    const RunResult r = run(bin("qsoreplay"), replay);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find(": 3 rows added, 0 dropped"), std::string::npos) << r.err;
    const std::vector<ContactRow> rows = read_rows(dir.file("restored/Contacts.DB"));
    ASSERT_EQ(rows.size(), stored.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][Column::Callsign], stored[i][Column::Callsign]);
        EXPECT_EQ(rows[i][Column::Remarks].size(), stored[i][Column::Remarks].size()) << i;
        EXPECT_TRUE(rows[i][Column::Remarks] == stored[i][Column::Remarks]) << i;
        EXPECT_EQ(rows[i][Column::Address], stored[i][Column::Address]) << i;
        EXPECT_EQ(rows[i][Column::Operator], "K1OP") << i;
        EXPECT_EQ(rows[i][Column::QSLInfo], "bureau") << i;
    }
}

// A backup that is a named pipe, without a header (which a reader would
// have to read twice): refused at once as no regular file, with nothing
// added and no writer left waiting. The reader itself reads such a stream
// right (the reader's own tests); qsoreplay reads only regular files.
TEST(ReaderFaultsPipe, HeaderlessBackupFromANamedPipeIsRefused) {
    TempDir dir{"reader-faults"};
    create_log(dir.file("Contacts.DB"));
    const std::string fifo = dir.file("SysBackup.adi");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string bytes = "\r\n" + record("20240301", "K1AB", "<comment:5>first") + record("20240302", "W1AW", "") +
                              record("20240303", "N0XX", "<comment:7>a<eoh>b");
    ::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
    RunOptions o;
    o.args = {dir.path().string()};
    o.stdin_text = "k1op\n";
    const RunResult r = run(bin("qsoreplay"), o);
    // A run that never opened the pipe must not leave the writer waiting.
    const int unblock = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (unblock >= 0) ::close(unblock);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_NE(r.err.find("Unable to open ADIF file. " + fifo + ": not a regular file"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Read "), std::string::npos) << r.err;
    EXPECT_EQ(count_rows(dir.file("Contacts.DB")), 0);
}

}  // namespace
}  // namespace qso::test
