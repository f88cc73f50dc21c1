// The Windows side of the test process runner: CreateProcessW with a command
// line of our own making (or the test's, unchanged), pipes for the three
// standard streams, and a deadline.
#include "tests/support/process.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace qso::test {

namespace {

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// One argument quoted so that the C runtime's parser gives it back whole.
void append_quoted(std::string& line, const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
        line += arg;
        return;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') backslashes = backslashes * 2 + 1;
        line.append(backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

std::string command_line_of(const std::string& program, const RunOptions& o) {
    if (o.command_line) return *o.command_line;
    std::string line;
    append_quoted(line, program);
    for (const std::string& a : o.args) {
        line += ' ';
        append_quoted(line, a);
    }
    return line;
}

// The parent's environment less the display variables, with the test's
// changes; a sorted, double-NUL-ended block as CreateProcessW wants it.
std::wstring environment_block(const RunOptions& o) {
    std::map<std::wstring, std::wstring> env;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* e = block; *e; e += std::wcslen(e) + 1) {
            std::wstring_view kv(e);
            const auto eq = kv.find(L'=', 1);  // "=C:=C:\..." entries start with '='
            if (eq == std::wstring_view::npos) continue;
            env[std::wstring(kv.substr(0, eq))] = std::wstring(kv.substr(eq + 1));
        }
        ::FreeEnvironmentStringsW(block);
    }
    for (const wchar_t* v : {L"DISPLAY", L"WAYLAND_DISPLAY", L"QT_QPA_PLATFORM"}) env.erase(v);
    for (const auto& [k, v] : o.env) {
        if (v) env[widen(k)] = widen(*v);
        else env.erase(widen(k));
    }
    std::wstring out;
    for (const auto& [k, v] : env) out += k + L'=' + v + L'\0';
    out += L'\0';
    return out;
}

class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
    HANDLE get() const { return h_; }
    HANDLE* out() {
        reset();
        return &h_;
    }
    void reset() {
        if (h_ && h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
        h_ = nullptr;
    }

private:
    HANDLE h_ = nullptr;
};

// A pipe whose child end is inherited and whose parent end is not.
void make_pipe(Handle& read, Handle& write, bool child_reads) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    if (!::CreatePipe(read.out(), write.out(), &sa, 0)) throw std::runtime_error("CreatePipe failed");
    ::SetHandleInformation(child_reads ? write.get() : read.get(), HANDLE_FLAG_INHERIT, 0);
}

struct Child {
    Handle process;
    DWORD id = 0;
};

Child start(const std::string& program, const RunOptions& o, HANDLE in, HANDLE out, HANDLE err) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    std::wstring line = widen(command_line_of(program, o));
    std::wstring env = environment_block(o);
    const std::wstring app = widen(program);
    const std::wstring cwd = o.cwd ? widen(*o.cwd) : std::wstring();
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, TRUE,
                          CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, env.data(),
                          o.cwd ? cwd.c_str() : nullptr, &si, &pi))
        throw std::runtime_error("cannot start " + program + " (error " + std::to_string(::GetLastError()) + ")");
    ::CloseHandle(pi.hThread);
    Child c;
    *c.process.out() = pi.hProcess;
    c.id = pi.dwProcessId;
    return c;
}

void drain(HANDLE from, std::string& into) {
    char buf[65536];
    DWORD got = 0;
    while (::ReadFile(from, buf, sizeof buf, &got, nullptr) && got > 0) into.append(buf, got);
}

}  // namespace

// With backslashes, as a Windows caller writes it.
std::string bin(const std::string& program) {
    std::string path = std::string(QSO_BIN_DIR) + "/" + program + ".exe";
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

RunResult run(const std::string& program, const RunOptions& o) {
    Handle in_r, in_w, out_r, out_w, err_r, err_w;
    make_pipe(in_r, in_w, true);
    make_pipe(out_r, out_w, false);
    make_pipe(err_r, err_w, false);
    Child child = start(program, o, in_r.get(), out_w.get(), err_w.get());
    in_r.reset();
    out_w.reset();
    err_w.reset();

    RunResult r;
    // Both outputs are read at once, so a child filling one pipe never waits
    // for us while we wait on the other.
    std::thread out_reader(drain, out_r.get(), std::ref(r.out));
    std::thread err_reader(drain, err_r.get(), std::ref(r.err));
    const char* data = o.stdin_text.data();
    std::size_t left = o.stdin_text.size();
    while (left > 0) {
        DWORD put = 0;
        if (!::WriteFile(in_w.get(), data, static_cast<DWORD>(std::min<std::size_t>(left, 1 << 16)), &put, nullptr))
            break;
        data += put;
        left -= put;
    }
    in_w.reset();

    const DWORD ms = static_cast<DWORD>(o.timeout_seconds) * 1000;
    if (::WaitForSingleObject(child.process.get(), ms) == WAIT_TIMEOUT) {
        r.timed_out = true;
        ::TerminateProcess(child.process.get(), 1);
        ::WaitForSingleObject(child.process.get(), INFINITE);
    }
    out_reader.join();
    err_reader.join();
    DWORD code = 0;
    ::GetExitCodeProcess(child.process.get(), &code);
    r.exit_code = r.timed_out ? -1 : static_cast<int>(code);
    return r;
}

int spawn(const std::string& program, const RunOptions& o) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    Handle nul(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                             OPEN_EXISTING, 0, nullptr));
    Child child = start(program, o, nul.get(), nul.get(), nul.get());
    return static_cast<int>(child.id);
}

}  // namespace qso::test
