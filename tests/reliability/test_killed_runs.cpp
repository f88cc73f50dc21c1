// Both table tools killed with SIGKILL halfway through a large run: nothing
// that was there before is lost, nothing half-written is kept.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/reliability/fault_support.h"
#include "tests/support/contact_log.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr long kLargeLog = 300000;
// Several of the restore's commits long; the run is cut after the first, so
// the length costs little.
constexpr long kLargeBackup = 600000;

// A started child, killed with SIGKILL once `ready` holds. Fails the test if
// the child ends by itself first (the run was then too short to be cut).
void kill_when(int pid, const std::function<bool()>& ready) {
    const auto deadline = Clock::now() + std::chrono::minutes(5);
    int status = 0;
    bool is_ready = false;
    while (!(is_ready = ready()) && Clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) FAIL() << "the program ended before it could be killed";
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ::kill(pid, SIGKILL);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(is_ready) << "the run never reached the point to cut it at";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the program ended before it could be killed";
}

std::uintmax_t size_or_zero(const fs::path& p) {
    std::error_code ec;
    const std::uintmax_t n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

TEST(KilledMidway, QsokeepKeepsThePreviousBackupAndTheNextRunCleansUp) {
    TempDir dir{"killed-keep"};
    const std::string log = dir.file("Contacts.DB");
    const std::string backup = dir.file("SysBackup.adi");
    create_log(log);
    add_numbered_rows(log, 1, kLargeLog);
    const std::string previous = "<qso_date:8>20200101<time_on:6>120000<call:4>K1AB<eor>\r\n";
    write_file(backup, previous);

    RunOptions o;
    o.args = {dir.path().string()};
    const int pid = spawn(bin("qsokeep"), o);
    std::string partial;
    // Cut once the temporary file holds a few blocks: well inside the run.
    kill_when(pid, [&] {
        auto names = files_starting_with(dir.path().string(), "SysBackup.adi.partial-");
        if (names.size() != 1) return false;
        partial = names.front();
        return size_or_zero(dir.path() / partial) >= (std::uintmax_t{4} << 20);
    });
    if (HasFatalFailure()) return;

    EXPECT_EQ(read_file(backup), previous) << "the previous backup changed";
    EXPECT_TRUE(fs::exists(dir.path() / partial)) << "the killed run left no temporary file to clean up";

    const Outcome next = run_measured(bin("qsokeep"), {dir.path().string()});
    ASSERT_TRUE(ended_cleanly(next));
    ASSERT_EQ(next.exit_code, 0) << next.err;
    EXPECT_TRUE(files_starting_with(dir.path().string(), "SysBackup.adi.partial-").empty());
    const std::string fresh = read_file(backup);
    EXPECT_EQ(count_of(fresh, "<eor>\r\n"), static_cast<std::size_t>(kLargeLog));
    EXPECT_EQ(fresh.find(previous), std::string::npos);
}

// `prefix` followed by the number n.
std::string numbered(const char* prefix, long n) {
    std::string s(prefix);
    s += std::to_string(n);
    return s;
}

// Record n of the large backup, and the row it must become.
std::string numbered_record(long n) {
    char head[64];
    std::snprintf(head, sizeof head, "<qso_date:8>%04ld%02ld%02ld<time_on:6>%02ld%02ld%02ld", 1990 + n % 30,
                  1 + n % 12, 1 + n % 28, n % 24, n % 60, (n / 60) % 60);
    std::string r(head);
    for (const auto& [tag, value] : {std::pair<std::string, std::string>{"call", numbered("K", n)},
                                     {"name", numbered("Name ", n)},
                                     {"band", "20M"},
                                     {"freq", "14.070"},
                                     {"comment", numbered("row ", n)},
                                     {"operator", "W1OP"}}) {
        r += '<';
        r += tag;
        r += ':';
        r += std::to_string(value.size());
        r += '>';
        r += value;
    }
    r += "<eor>\r\n";
    return r;
}

ContactRow numbered_row(long n) {
    char date[16], time[16];
    std::snprintf(date, sizeof date, "%04ld/%02ld/%02ld", 1990 + n % 30, 1 + n % 12, 1 + n % 28);
    std::snprintf(time, sizeof time, "%02ld:%02ld:%02ld", n % 24, n % 60, (n / 60) % 60);
    return make_row({{Column::Date, date},
                     {Column::Time, time},
                     {Column::Callsign, numbered("K", n)},
                     {Column::Name, numbered("Name ", n)},
                     {Column::Band, "20m"},
                     {Column::Frequency, "14.070"},
                     {Column::Remarks, numbered("row ", n)},
                     {Column::Operator, "W1OP"}});
}

TEST(KilledMidway, QsoreplayLeavesASoundLogOfWholeRowsInFileOrder) {
    TempDir dir{"killed-replay"};
    const std::string log = dir.file("Contacts.DB");
    create_log(log);
    {
        std::string adif;
        for (long n = 1; n <= kLargeBackup; ++n) adif += numbered_record(n);
        write_file(dir.file("SysBackup.adi"), adif);
    }
    const std::uintmax_t empty_size = size_or_zero(log);

    RunOptions o;
    o.args = {dir.path().string()};
    const int pid = spawn(bin("qsoreplay"), o);
    // Cut while a batch is open (its journal exists) after an earlier batch
    // was committed.
    bool committed = false;
    kill_when(pid, [&] {
        if (!committed) committed = size_or_zero(log) > empty_size && count_rows(log) > 0;
        return committed && fs::exists(log + "-journal");
    });
    if (HasFatalFailure()) return;

    EXPECT_EQ(integrity(log), "ok");
    long rows = 0;
    for_each_row(log, [&](const ContactRow& row) {
        ++rows;
        EXPECT_EQ(row, numbered_row(rows)) << "row " << rows << " is not record " << rows << " of the backup";
        return !HasFailure();
    });
    RecordProperty("rows_kept", static_cast<int>(rows));
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, kLargeBackup) << "the restore was not cut";
}

TEST(KilledMidway, CopyhopKeepsTheTargetAndTheNextCopyCleansUp) {
    TempDir dir{"killed-copy"};
    fs::create_directories(dir.path() / "src");
    fs::create_directories(dir.path() / "dst");
    // A large sparse source: reading it costs no disk, and copying it takes
    // long enough to be cut.
    write_file(dir.file("src/big.bin"), "");
    fs::resize_file(dir.file("src/big.bin"), std::uintmax_t{1} << 30);
    write_file(dir.file("dst/big.bin"), "the old target");
    write_file(dir.file("src/small.txt"), "small");

    RunOptions o;
    o.args = {"big.bin", dir.file("src"), dir.file("dst")};
    const int pid = spawn(bin("copyhop"), o);
    std::string partial;
    kill_when(pid, [&] {
        auto names = files_starting_with(dir.file("dst"), ".copyhop-");
        if (names.size() != 1) return false;
        partial = names.front();
        return size_or_zero(dir.path() / "dst" / partial) >= (std::uintmax_t{1} << 20);
    });
    if (HasFatalFailure()) return;
    EXPECT_EQ(read_file(dir.file("dst/big.bin")), "the old target");
    EXPECT_TRUE(fs::exists(dir.path() / "dst" / partial)) << "the killed copy left no temporary file to clean up";

    // The next copy into the directory removes the leftover.
    RunOptions next;
    next.args = {"small.txt", dir.file("src"), dir.file("dst")};
    const RunResult r = run(bin("copyhop"), next);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file(dir.file("dst/small.txt")), "small");
    EXPECT_TRUE(files_starting_with(dir.file("dst"), ".copyhop-").empty());
    EXPECT_EQ(read_file(dir.file("dst/big.bin")), "the old target");
}

}  // namespace
}  // namespace qso::test
