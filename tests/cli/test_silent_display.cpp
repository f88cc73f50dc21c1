// A display server that takes connections and never answers (a stopped X
// server, a port that accepts and stays silent): the table tools must not
// wait for it. They give up within a few seconds, say so on standard error
// and do their work headless.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/contact_log.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

namespace fs = std::filesystem;

// A listening socket that accepts (the kernel completes each connection in
// its backlog) and never reads or writes a byte, as a stopped server does.
class SilentServer {
public:
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    ~SilentServer() {
        for (int fd : clients_) ::close(fd);
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }

    // At `path` in the file system, or (`abstract`) at that name in Linux's
    // abstract namespace.
    static std::optional<SilentServer> unix_socket(const std::string& path, bool abstract, int backlog = 16) {
        SilentServer s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        socklen_t length = sizeof addr;
        if (abstract) {
            std::memcpy(addr.sun_path + 1, path.data(), path.size());
            length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
        } else {
            std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        }
        if (::bind(s.fd_, reinterpret_cast<const sockaddr*>(&addr), length) != 0 || ::listen(s.fd_, backlog) != 0)
            return std::nullopt;
        if (!abstract) s.path_ = path;
        return s;
    }

    // On 127.0.0.1 at `port`.
    static std::optional<SilentServer> tcp(int port) {
        SilentServer s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(s.fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s.fd_, 16) != 0)
            return std::nullopt;
        return s;
    }

    // Fills the backlog with connections of the test's own, so that a
    // further connect() would wait.
    void fill_backlog(const std::string& path) {
        for (int i = 0; i < 8; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
            const bool taken = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
            clients_.push_back(fd);
            if (!taken) break;  // the backlog is full
        }
    }

    SilentServer(SilentServer&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), clients_(std::move(other.clients_)) {
        other.path_.clear();
        other.clients_.clear();
    }
    SilentServer& operator=(SilentServer&& other) noexcept {
        std::swap(fd_, other.fd_);
        std::swap(path_, other.path_);
        std::swap(clients_, other.clients_);
        return *this;
    }

private:
    explicit SilentServer(int fd) : fd_(fd) {}
    int fd_ = -1;
    std::string path_;
    std::vector<int> clients_;
};

constexpr const char* kX11Dir = "/tmp/.X11-unix";

std::string x11_socket(int number) { return std::string(kX11Dir) + "/X" + std::to_string(number); }

struct Tool {
    std::string program;
    std::string input;  // standard input: qsoreplay's callsign line
};

void PrintTo(const Tool& t, std::ostream* os) { *os << t.program; }

const std::vector<Tool> kTools{{"qsokeep", ""}, {"qsoreplay", "K1OP\n"}};

enum class Kind { socket_file, abstract_and_file, backlog_full, tcp, wayland };

struct Silent {
    std::string name;
    Kind kind;
    std::string platform;  // QT_QPA_PLATFORM
    std::string said;      // part of what the tool says
};

void PrintTo(const Silent& s, std::ostream* os) { *os << s.name; }

const std::vector<Silent> kSilent{
    {"XSocketFile", Kind::socket_file, "", "does not answer"},
    {"XSocketFileForXcb", Kind::socket_file, "xcb", "does not answer"},
    {"XAbstractSocketAndFile", Kind::abstract_and_file, "", "does not answer"},
    {"XBacklogFull", Kind::backlog_full, "", "does not answer"},
    {"XOverTcp", Kind::tcp, "", "does not answer"},
    {"Wayland", Kind::wayland, "", "does not answer"},
};

class SilentDisplay : public ::testing::TestWithParam<std::tuple<Tool, Silent>> {};

TEST_P(SilentDisplay, IsGivenUpAndTheRunGoesOnHeadless) {
    const auto& [tool, silent] = GetParam();
    TempDir runtime("runtime");
    ::mkdir(kX11Dir, 01777);
    std::optional<SilentServer> server;
    std::optional<SilentServer> second;
    RunOptions o;
    // Listens as the case asks on display `number`; false when another
    // server of this machine has it.
    const auto listen_on = [&](int number) -> bool {
        const std::string n = std::to_string(number);
        if (fs::exists(x11_socket(number)) || !SilentServer::tcp(6000 + number)) return false;
        switch (silent.kind) {
        case Kind::socket_file:
            server = SilentServer::unix_socket(x11_socket(number), false);
            o.env["DISPLAY"] = ":" + n;
            break;
        case Kind::abstract_and_file:
            server = SilentServer::unix_socket(x11_socket(number), true);
            if (server) second = SilentServer::unix_socket(x11_socket(number), false);
            if (!second) server.reset();
            o.env["DISPLAY"] = "unix:" + n + ".0";
            break;
        case Kind::backlog_full:
            server = SilentServer::unix_socket(x11_socket(number), false, 0);
            if (server) server->fill_backlog(x11_socket(number));
            o.env["DISPLAY"] = ":" + n;
            break;
        case Kind::tcp:
            server = SilentServer::tcp(6000 + number);
            o.env["DISPLAY"] = "127.0.0.1:" + n;
            break;
        case Kind::wayland:
            server = SilentServer::unix_socket(runtime.file("wayland-qso-silent"), false);
            o.env["XDG_RUNTIME_DIR"] = runtime.path().string();
            o.env["WAYLAND_DISPLAY"] = "wayland-qso-silent";
            break;
        }
        return server.has_value();
    };
    int number = 4100;
    while (number < 4400 && !listen_on(number)) ++number;
    ASSERT_TRUE(server) << "no free display number to listen on";
    if (!silent.platform.empty()) o.env["QT_QPA_PLATFORM"] = silent.platform;

    TempDir dir("data");
    const std::string log = dir.file("Contacts.DB");
    create_log(log);
    insert_rows(log, {make_row({{Column::Callsign, "K1AB"}, {Column::Time, "12:00:00"}})});
    write_file(dir.file("SysBackup.adi"), "<call:4>W1AW<time_on:4>1200<eor>\r\n");
    o.args = {dir.path().string()};
    o.stdin_text = tool.input;
    // Far beyond the few seconds the tools wait; a run that waits for the
    // server is killed here.
    o.timeout_seconds = 60;
    const RunResult r = run(bin(tool.program), o);
    ASSERT_FALSE(r.timed_out) << "the run waited for a display that never answers";
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find(tool.program + ": no window: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(silent.said), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("running without one"), std::string::npos) << r.err;
    if (tool.program == "qsokeep") {
        EXPECT_NE(read_file(dir.file("SysBackup.adi")).find("<call:4>K1AB"), std::string::npos);
    } else {
        const auto rows = read_rows(log);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1][Column::Operator], "K1OP");
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, SilentDisplay,
                         ::testing::Combine(::testing::ValuesIn(kTools), ::testing::ValuesIn(kSilent)),
                         [](const auto& info) {
                             return std::get<0>(info.param).program + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace qso::test
