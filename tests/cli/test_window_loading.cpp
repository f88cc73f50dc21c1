// The table tools link no window toolkit: their Qt windows are libraries
// loaded only when a window may be shown. A run without a display loads
// nothing of Qt or X; a window library that is missing or broken while a
// display is there is said on standard error, and the run goes on headless.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/contact_log.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

namespace fs = std::filesystem;

using Env = std::map<std::string, std::optional<std::string>>;

struct Tool {
    std::string program;
    std::string input;  // standard input: qsoreplay's callsign line
};

void PrintTo(const Tool& t, std::ostream* os) { *os << t.program; }

const std::vector<Tool> kTools{{"qsokeep", ""}, {"qsoreplay", "K1OP\n"}};

// A log with one contact and a backup with another: both tools have work.
void lay_out(const TempDir& dir) {
    const std::string log = dir.file("Contacts.DB");
    create_log(log);
    insert_rows(log, {make_row({{Column::Callsign, "K1AB"}, {Column::Time, "12:00:00"}})});
    write_file(dir.file("SysBackup.adi"), "<call:4>W1AW<time_on:4>1200<eor>\r\n");
}

// What the dynamic loader reports of a run (LD_DEBUG=files writes every
// library it opens to standard error).
RunResult run_traced(const std::string& program, const Tool& tool, const TempDir& data, Env env) {
    RunOptions o;
    o.args = {data.path().string()};
    o.stdin_text = tool.input;
    o.env = std::move(env);
    o.env["LD_DEBUG"] = "files";
    return run(program, o);
}

// Lines of the loader's report that name a library of the window toolkit or
// a window library of ours.
std::string window_libraries_in(const std::string& trace) {
    std::string found;
    std::size_t start = 0;
    while (start < trace.size()) {
        std::size_t end = trace.find('\n', start);
        if (end == std::string::npos) end = trace.size();
        const std::string line = trace.substr(start, end - start);
        if (line.find("file=") != std::string::npos &&
            (line.find("libQt") != std::string::npos || line.find("libxcb") != std::string::npos ||
             line.find("-window.so") != std::string::npos))
            found += line + "\n";
        start = end + 1;
    }
    return found;
}

// ---- Headless runs load no window toolkit -------------------------------------

struct NoDisplay {
    std::string name;
    Env env;  // on top of an environment without display variables
};

void PrintTo(const NoDisplay& d, std::ostream* os) { *os << d.name; }

// No local X server listens on this display number.
constexpr const char* kDeadDisplay = ":59999";

const std::vector<NoDisplay> kNoDisplays{
    {"NothingSet", {}},
    {"XDisplayNobodyServes", {{"DISPLAY", kDeadDisplay}}},
    {"XDisplayNobodyServesScreenGiven", {{"DISPLAY", std::string("unix") + kDeadDisplay + ".0"}}},
    {"WaylandDisplayNobodyServes", {{"WAYLAND_DISPLAY", "wayland-qso-none"}}},
    {"XcbAskedWithoutAServer", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", kDeadDisplay}}},
    {"ListOfPlatformsWithoutServers", {{"QT_QPA_PLATFORM", "wayland;XCB"}, {"DISPLAY", kDeadDisplay}}},
};

class HeadlessLoading : public ::testing::TestWithParam<std::tuple<Tool, NoDisplay>> {};

TEST_P(HeadlessLoading, LoadsNoWindowLibrary) {
    const auto& [tool, display] = GetParam();
    TempDir dir("noqt");
    lay_out(dir);
    const RunResult r = run_traced(bin(tool.program), tool, dir, display.env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The trace must be there for its silence to mean anything.
    ASSERT_NE(r.err.find("file=libsqlite3"), std::string::npos) << "no loader trace in:\n" << r.err;
    EXPECT_EQ(window_libraries_in(r.err), "");
}

INSTANTIATE_TEST_SUITE_P(Tools, HeadlessLoading, ::testing::Combine(::testing::ValuesIn(kTools), ::testing::ValuesIn(kNoDisplays)),
                         [](const auto& info) {
                             return std::get<0>(info.param).program + "_" + std::get<1>(info.param).name;
                         });

// The other side of the same check: a run that shows a window (on Qt's
// offscreen platform, which needs no server) loads the toolkit from the
// window library, and the trace shows it.
TEST(WindowLoading, AWindowRunLoadsQtThroughTheWindowLibrary) {
    TempDir dir("withqt");
    lay_out(dir);
    const RunResult r = run_traced(bin("qsokeep"), kTools[0], dir, {{"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string loaded = window_libraries_in(r.err);
    EXPECT_NE(loaded.find("qsokeep-window.so"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("libQt6Widgets"), std::string::npos) << loaded;
    EXPECT_NE(read_file(dir.file("SysBackup.adi")).find("<call:4>K1AB"), std::string::npos);
}

// ---- A window library that cannot serve -----------------------------------------

struct BrokenLibrary {
    std::string name;
    // Puts the tool's window library (or nothing) at `path`.
    void (*place)(const fs::path& path);
    std::string reason;  // part of what the tool says
};

void PrintTo(const BrokenLibrary& b, std::ostream* os) { *os << b.name; }

const std::vector<BrokenLibrary> kBrokenLibraries{
    {"Missing", [](const fs::path&) {}, "No such file or directory"},
    {"NotALibrary", [](const fs::path& p) { write_file(p.string(), "\x7f" "ELF, or so it says"); }, "window.so"},
    {"WithoutTheEntryPoint",
     [](const fs::path& p) { fs::copy_file(QSO_NOT_A_WINDOW_LIBRARY, p); },
     "qso_window_main"},
};

class BrokenWindowLibrary : public ::testing::TestWithParam<std::tuple<Tool, BrokenLibrary>> {};

// A copy of the program in bin/ of a folder whose lib/qsotools/ holds what
// `place` puts there, run on a laid-out data directory where a window could
// be shown (offscreen).
RunResult run_installed_copy(const Tool& tool, const std::function<void(const fs::path& library)>& place,
                             const TempDir& data) {
    TempDir install("install");
    fs::create_directories(install.path() / "bin");
    fs::create_directories(install.path() / "lib" / "qsotools");
    const fs::path program = install.path() / "bin" / tool.program;
    fs::copy_file(bin(tool.program), program);
    place(install.path() / "lib" / "qsotools" / (tool.program + "-window.so"));
    RunOptions o;
    o.args = {data.path().string()};
    o.stdin_text = tool.input;
    o.env["QT_QPA_PLATFORM"] = "offscreen";
    // A window nobody can see would wait for ever for qsoreplay's OK.
    o.timeout_seconds = 30;
    return run(program.string(), o);
}

// The run said why there is no window (`reason` among it) and did its work
// headless, with the headless exit code.
void expect_headless_after(const Tool& tool, const RunResult& r, const std::string& reason, const TempDir& data) {
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find(tool.program + ": no window: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("running without one"), std::string::npos) << r.err;
    if (tool.program == "qsokeep") {
        EXPECT_NE(read_file(data.file("SysBackup.adi")).find("<call:4>K1AB"), std::string::npos);
    } else {
        const auto rows = read_rows(data.file("Contacts.DB"));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1][Column::Operator], "K1OP");
    }
}

// Whatever the case puts there, the tool says why there is no window and
// does its work headless.
TEST_P(BrokenWindowLibrary, IsReportedAndTheRunGoesOnHeadless) {
    const auto& [tool, broken] = GetParam();
    TempDir dir("data");
    lay_out(dir);
    const RunResult r = run_installed_copy(tool, broken.place, dir);
    expect_headless_after(tool, r, broken.reason, dir);
}

INSTANTIATE_TEST_SUITE_P(Tools, BrokenWindowLibrary,
                         ::testing::Combine(::testing::ValuesIn(kTools), ::testing::ValuesIn(kBrokenLibraries)),
                         [](const auto& info) {
                             return std::get<0>(info.param).program + "_" + std::get<1>(info.param).name;
                         });

// ---- A window library cut short -----------------------------------------------

// A half-copied library (a damaged install, a full disk during an update):
// the first `keep` bytes of the real one. The loader maps what the headers
// promise, and a page past the end of the file would end the program with a
// bus error; the library is refused before it is loaded.
struct CutShort {
    std::string name;
    // How many bytes are kept, given the whole library's size.
    std::uintmax_t (*keep)(std::uintmax_t size);
};

void PrintTo(const CutShort& c, std::ostream* os) { *os << c.name; }

const std::vector<CutShort> kCutShort{
    {"HeaderOnly", [](std::uintmax_t) -> std::uintmax_t { return 64; }},
    {"FirstPage", [](std::uintmax_t) -> std::uintmax_t { return 4096; }},
    {"AQuarter", [](std::uintmax_t size) { return size / 4; }},
    {"Half", [](std::uintmax_t size) { return size / 2; }},
    {"ThreeQuarters", [](std::uintmax_t size) { return size / 4 * 3; }},
    {"AllButAPage", [](std::uintmax_t size) { return size - 4096; }},
    {"AllButOneByte", [](std::uintmax_t size) { return size - 1; }},
};

class CutShortWindowLibrary : public ::testing::TestWithParam<std::tuple<Tool, CutShort>> {};

TEST_P(CutShortWindowLibrary, IsReportedAndTheRunGoesOnHeadless) {
    const auto& [tool, cut] = GetParam();
    const fs::path real = fs::path(bin(tool.program)).parent_path().parent_path() / "lib" / "qsotools" /
                          (tool.program + "-window.so");
    const std::string whole = read_file(real.string());
    ASSERT_GT(whole.size(), 16384u) << real;
    TempDir dir("data");
    lay_out(dir);
    const RunResult r = run_installed_copy(
        tool,
        [&](const fs::path& library) {
            write_file(library.string(), whole.substr(0, static_cast<std::size_t>(cut.keep(whole.size()))));
        },
        dir);
    expect_headless_after(tool, r, tool.program + "-window.so: not a whole library", dir);
}

INSTANTIATE_TEST_SUITE_P(Tools, CutShortWindowLibrary,
                         ::testing::Combine(::testing::ValuesIn(kTools), ::testing::ValuesIn(kCutShort)),
                         [](const auto& info) {
                             return std::get<0>(info.param).program + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace qso::test
