// A second process keeps adding contacts while qsokeep backs the log up: the
// backup is the log as it stood at one instant, every record whole.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "adif/field_table.h"
#include "common/contact_fields.h"
#include "tests/reliability/fault_support.h"
#include "tests/support/contact_log.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long kStartRows = 100000;
constexpr long kRowsPerCommit = 20;

// Forks a writer that commits kRowsPerCommit numbered rows at a time, from
// kStartRows + 1 on, and after each commit appends the table's row count to
// `counts` (one line each); it runs until killed. An error is written there
// as "error: ..." and ends it.
pid_t start_inserter(const std::string& log, const std::string& journal_mode, const std::string& counts) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int out = ::open(counts.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    auto say = [out](const std::string& line) { (void)!::write(out, line.data(), line.size()); };
    sqlite3* db = nullptr;
    auto exec = [&](const std::string& sql) {
        char* msg = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
            say("error: " + std::string(msg ? msg : "?") + " in " + sql.substr(0, 40) + "\n");
            _exit(1);
        }
    };
    if (sqlite3_open_v2(log.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        say("error: cannot open\n");
        _exit(1);
    }
    sqlite3_busy_timeout(db, 60000);
    exec("PRAGMA journal_mode=" + journal_mode);
    // Its own durability is not under test; fewer syncs keep the commits coming.
    exec("PRAGMA synchronous=OFF");
    for (long first = kStartRows + 1;; first += kRowsPerCommit) {
        exec("BEGIN IMMEDIATE");
        exec(numbered_rows_sql(first, kRowsPerCommit));
        exec("COMMIT");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM Contacts", -1, &st, nullptr);
        if (sqlite3_step(st) != SQLITE_ROW) {
            say("error: count failed\n");
            _exit(1);
        }
        say(std::to_string(sqlite3_column_int64(st, 0)) + "\n");
        sqlite3_finalize(st);
        ::usleep(500);
    }
}

std::vector<long> read_counts(const std::string& path) {
    std::vector<long> out;
    std::istringstream in(read_file(path));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("error:", 0) == 0) throw std::runtime_error("the inserter failed: " + line);
        out.push_back(std::stol(line));
    }
    return out;
}

// Waits until the inserter has logged a count for which `enough` holds.
bool wait_for_count(const std::string& counts, const std::function<bool(const std::vector<long>&)>& enough) {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
        if (enough(read_counts(counts))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// The number n of a whole record of a numbered row: all its fields present
// in record order, each exactly as long as declared, all telling the same n.
// -1 when the record is not such a record.
long whole_record_number(std::string_view record) {
    std::map<std::string, std::string, std::less<>> values;
    std::size_t at = 0;
    for (Column c : adif::kRecordOrder) {
        const std::string head = std::string("<").append(adif::field(c).tag).append(":");
        if (record.compare(at, head.size(), head) != 0) return -1;
        at += head.size();
        const std::size_t gt = record.find('>', at);
        if (gt == std::string_view::npos) return -1;
        std::size_t n = 0;
        const auto [end, ec] = std::from_chars(record.data() + at, record.data() + gt, n);
        if (ec != std::errc() || end != record.data() + gt || gt + 1 + n > record.size()) return -1;
        values[std::string(adif::field(c).tag)] = std::string(record.substr(gt + 1, n));
        at = gt + 1 + n;
    }
    if (record.substr(at) != "<eor>") return -1;
    const std::string& call = values["call"];
    if (call.size() < 2 || call[0] != 'K') return -1;
    const std::string n = call.substr(1);
    const bool same = values["name"] == std::string("Name ").append(n) &&
                      values["comment"] == std::string("row ").append(n) &&
                      values["qth"] == std::string("City ").append(n) &&
                      values["qsl_message"] == std::string("tnx ").append(n) &&
                      values["address"] == std::string("1 Main St\r\r\nTown ").append(n);
    return same ? std::stol(n) : -1;
}

TEST(ConcurrentWriter, BackupIsTheLogAtOneInstant) {
    for (const std::string mode : {"DELETE", "WAL"}) {
        SCOPED_TRACE("journal mode " + mode);
        TempDir dir{"concurrent"};
        const std::string log = dir.file("Contacts.DB");
        const std::string counts = dir.file("counts.txt");
        create_log(log);
        add_numbered_rows(log, 1, kStartRows);

        write_file(counts, "");
        const pid_t inserter = start_inserter(log, mode, counts);
        // Some commits before the backup starts and some after it has ended.
        const bool started = wait_for_count(counts, [](const std::vector<long>& c) { return c.size() >= 3; });
        const Outcome backup = run_measured(bin("qsokeep"), {dir.path().string()});
        const std::string file =
            std::filesystem::exists(dir.file("SysBackup.adi")) ? read_file(dir.file("SysBackup.adi")) : "";
        std::vector<long> numbers;
        for (std::size_t at = 0; at < file.size();) {
            const std::size_t end = file.find("<eor>\r\n", at);
            if (end == std::string::npos) {
                numbers.push_back(-1);
                break;
            }
            numbers.push_back(whole_record_number(std::string_view(file).substr(at, end + 5 - at)));
            at = end + 7;
        }
        const long taken = static_cast<long>(numbers.size());
        const bool went_on =
            wait_for_count(counts, [&](const std::vector<long>& c) { return !c.empty() && c.back() > taken; });
        ::kill(inserter, SIGKILL);
        ::waitpid(inserter, nullptr, 0);

        ASSERT_TRUE(started) << "the inserter never committed";
        ASSERT_TRUE(ended_cleanly(backup));
        ASSERT_EQ(backup.exit_code, 0) << backup.err;
        EXPECT_TRUE(went_on) << "the inserter stopped during the backup";
        const std::vector<long> logged = read_counts(counts);
        EXPECT_GT(taken, logged.front()) << "the backup did not overlap the inserts";
        EXPECT_NE(std::find(logged.begin(), logged.end(), taken), logged.end())
            << taken << " records: the log never held that many rows";
        // Rows 1 to `taken`, each once and whole: all the log held at that instant.
        std::set<long> seen(numbers.begin(), numbers.end());
        ASSERT_EQ(seen.count(-1), 0u) << "a record is not whole";
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.size(), numbers.size()) << "a row was written twice";
        EXPECT_EQ(*seen.begin(), 1);
        EXPECT_EQ(*seen.rbegin(), taken);
        EXPECT_EQ(integrity(log), "ok");
    }
}

// Several backups of one log at the same moment (two cron jobs, a double
// click): each one's clean-up of killed runs' leftovers must leave the
// others' temporary files alone, so every run succeeds with a whole backup.
TEST(ConcurrentBackups, EveryRunSucceedsAndNothingIsLeftOver) {
    TempDir dir{"concurrent-keep"};
    const std::string log = dir.file("Contacts.DB");
    create_log(log);
    add_numbered_rows(log, 1, 20000);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        RunOptions o;
        o.args = {dir.path().string()};
        std::vector<int> pids;
        for (int i = 0; i < 4; ++i) pids.push_back(spawn(bin("qsokeep"), o));
        for (int pid : pids) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        }
        const std::string backup = read_file(dir.file("SysBackup.adi"));
        std::size_t records = 0;
        for (auto at = backup.find("<eor>\r\n"); at != std::string::npos; at = backup.find("<eor>\r\n", at + 1)) ++records;
        EXPECT_EQ(records, 20000u);
        EXPECT_EQ(files_starting_with(dir.path().string(), "SysBackup.adi.partial-"), std::vector<std::string>{});
        EXPECT_FALSE(std::filesystem::exists(dir.file("SysBackup.prev.adi")));
    }
}

}  // namespace
}  // namespace qso::test
