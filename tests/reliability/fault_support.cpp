#include "tests/reliability/fault_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include "tests/support/contact_log.h"

namespace qso::test {

namespace {

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

Db open_db(const std::string& path) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Db db(raw);
    if (rc != SQLITE_OK) throw std::runtime_error("cannot open " + path);
    sqlite3_busy_timeout(raw, 10000);
    return db;
}

std::string read_all_of(int fd) {
    std::string out;
    char buf[65536];
    ::lseek(fd, 0, SEEK_SET);
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return out;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

// Runs `program` through the launcher with `in` as its standard input; `in`
// is closed.
Outcome run_measured_on(int in, const std::string& program, const std::vector<std::string>& args,
                        int timeout_seconds, const std::string& cwd) {
    // Standard error and the launcher's report go through anonymous files:
    // nothing can block on a full pipe, and a long sanitizer report is kept
    // whole.
    const int err = ::memfd_create("stderr", MFD_CLOEXEC);
    const int report = ::memfd_create("report", MFD_CLOEXEC);
    if (err < 0 || report < 0) throw std::runtime_error("memfd_create failed");

    std::vector<std::string> argv_text{QSO_PEAK_MEMORY, program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(in, 0);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(err, 2);
        ::dup2(report, 3);
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(v);
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) _exit(126);
        ::execv(argv[0], argv.data());
        _exit(127);
    }

    Outcome o;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
        if (!o.timed_out && std::chrono::steady_clock::now() > deadline) {
            o.timed_out = true;
            ::kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    o.err = read_all_of(err);
    const std::string line = read_all_of(report);
    if (!o.timed_out && std::sscanf(line.c_str(), "%d %d %ld", &o.exit_code, &o.signal, &o.max_rss_kb) != 3) {
        throw std::runtime_error("the launcher gave no report for " + program);
    }
    ::close(in);
    ::close(err);
    ::close(report);
    return o;
}

}  // namespace

Outcome run_measured(const std::string& program, const std::vector<std::string>& args,
                     const std::string& stdin_text, int timeout_seconds, const std::string& cwd) {
    // Standard input, too, is an anonymous file.
    const int in = ::memfd_create("stdin", MFD_CLOEXEC);
    if (in < 0) throw std::runtime_error("memfd_create failed");
    if (::write(in, stdin_text.data(), stdin_text.size()) != static_cast<ssize_t>(stdin_text.size()))
        throw std::runtime_error("cannot prepare standard input");
    ::lseek(in, 0, SEEK_SET);
    return run_measured_on(in, program, args, timeout_seconds, cwd);
}

Outcome run_measured_reading(const std::string& stdin_path, const std::string& program,
                             const std::vector<std::string>& args, int timeout_seconds) {
    const int in = ::open(stdin_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw std::runtime_error("cannot open " + stdin_path);
    return run_measured_on(in, program, args, timeout_seconds, {});
}

::testing::AssertionResult ended_cleanly(const Outcome& o) {
    if (o.timed_out) return ::testing::AssertionFailure() << "hung and was killed; stderr: " << o.err;
    if (o.signal != 0) return ::testing::AssertionFailure() << "ended by signal " << o.signal << "; stderr: " << o.err;
    for (const char* report : {"Sanitizer", "runtime error:", "LeakSanitizer"}) {
        if (o.err.find(report) != std::string::npos) return ::testing::AssertionFailure() << "sanitizer report: " << o.err;
    }
    return ::testing::AssertionSuccess();
}

void add_numbered_rows(const std::string& log, long first, long rows) { exec_sql(log, numbered_rows_sql(first, rows)); }

std::string numbered_rows_sql(long first, long rows) {
    const std::string last = std::to_string(first + rows - 1);
    return "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(first) + " UNION ALL SELECT i + 1 FROM n WHERE i < " +
                 last +
                 ") "
                 "INSERT INTO Contacts SELECT "
                 "printf('%04d/%02d/%02d', 1990 + i % 30, 1 + i % 12, 1 + i % 28), "
                 "printf('%02d:%02d:%02d', i % 24, i % 60, (i / 60) % 60), "
                 "'K' || i, '14.0' || (i % 100), 'SSB', '20m', '291', '59', '57', "
                 "'Name ' || i, 'City ' || i, 'County', 'FN31', 'CT', 'Y', 'N', 'row ' || i, "
                 "'1 Main St' || char(13, 10) || 'Town ' || i, 'Net', 'W1OP', 'bureau', 'tnx ' || i FROM n";
}

void for_each_row(const std::string& log, const std::function<bool(const ContactRow&)>& each) {
    Db db = open_db(log);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), "SELECT * FROM Contacts ORDER BY rowid", -1, &raw, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db.get()));
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> st(raw, sqlite3_finalize);
    const int columns = std::min(sqlite3_column_count(raw), kColumnCount);
    ContactRow row;
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        for (int i = 0; i < columns; ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, i));
            row.values[static_cast<std::size_t>(i)].assign(text ? text : "",
                                                           static_cast<std::size_t>(sqlite3_column_bytes(raw, i)));
        }
        if (!each(row)) return;
    }
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db.get()));
}

std::string integrity(const std::string& log) { return query_value(log, "PRAGMA integrity_check"); }

std::vector<std::string> files_starting_with(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0) out.push_back(name);
    }
    return out;
}

}  // namespace qso::test
