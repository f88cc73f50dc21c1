// --help and --version as the only argument of each built program, and every
// other command line left to the program's own rules, so that a data
// directory or a file named like an option stays reachable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "common/program_info.h"
#include "tests/filehelpers/file_tree.h"
#include "tests/support/contact_log.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kPrograms{"qsokeep", "qsoreplay", "copyhop", "erasehop", "qsoexport", "qsoimport"};

bool is_table_tool(const std::string& program) { return program == "qsokeep" || program == "qsoreplay"; }
// The programs that read a log in a data directory.
bool reads_a_log(const std::string& program) {
    return is_table_tool(program) || program == "qsoexport" || program == "qsoimport";
}

// A backup none of the tools would write: a run that rewrites it shows.
constexpr const char* kOldBackup = "<call:4>W1AW<time_on:4>1200<eor>\r\n";

// The working directory of every case. The table tools find data directories
// named "--help" and "--version", each with a one-row log and a backup; the
// file tools find files of those names and a source and target directory.
void lay_out(const fs::path& root, const std::string& program) {
    if (reads_a_log(program)) {
        for (const char* d : {"--help", "--version"}) {
            fs::create_directory(root / d);
            const std::string log = (root / d / "Contacts.DB").string();
            create_log(log);
            insert_rows(log, {make_row({{Column::Callsign, "K1AB"}, {Column::Time, "12:00:00"}})});
            write_file((root / d / "SysBackup.adi").string(), kOldBackup);
        }
    } else {
        make_tree(root, {{"--help", regular("h")},
                         {"--version", regular("v")},
                         {"src/--help", regular("sh")},
                         {"src/--version", regular("sv")},
                         {"dst", directory()}});
    }
}

RunResult run_in(const fs::path& root, const std::string& program, std::vector<std::string> args,
                 RunOptions o = {}) {
    for (auto& a : args) a = expand(a, root);
    o.args = args;
    o.cwd = root.string();
    o.timeout_seconds = 60;
    return run(bin(program), o);
}

// ---- The two options: text on standard output, nothing else touched ------

using OptionCase = std::tuple<std::string /*program*/, std::string /*option*/, bool /*display*/>;

class HelpAndVersion : public ::testing::TestWithParam<OptionCase> {};

TEST_P(HelpAndVersion, PrintsAndTouchesNothing) {
    const auto& [program, option, display] = GetParam();
    TempDir tmp("help");
    lay_out(tmp.path(), program);
    const Tree before = read_tree(tmp.path());
    RunOptions o;
    // With a display, a run would open its window (and qsoreplay would wait
    // for a callsign): the options must be answered before that.
    if (display) o.env["QT_QPA_PLATFORM"] = "offscreen";
    const RunResult r = run_in(tmp.path(), program, {option}, o);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    if (option == "--version") {
        EXPECT_EQ(r.out, program + " (qsotools) " QSO_EXPECTED_VERSION "\n");
    } else {
        EXPECT_EQ(r.out.rfind("usage: " + program + " ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("--help "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("--version "), std::string::npos) << r.out;
        EXPECT_TRUE(r.out.ends_with("See " + program + "(1).\n")) << r.out;
        for (std::size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
            EXPECT_LE(end - start, 79u) << "a help line wider than a terminal: " << r.out.substr(start, end - start);
    }
    EXPECT_EQ(read_tree(tmp.path()), before);
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, HelpAndVersion,
                         ::testing::Combine(::testing::ValuesIn(kPrograms),
                                            ::testing::Values(std::string("--help"), std::string("--version")),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             std::string option = std::get<1>(info.param) == "--help" ? "Help" : "Version";
                             return std::get<0>(info.param) + "_" + option +
                                    (std::get<2>(info.param) ? "_WithDisplay" : "_Headless");
                         });

TEST(HelpAndVersionText, VersionIsTheProjectVersion) {
    ASSERT_FALSE(std::string(QSO_EXPECTED_VERSION).empty());
    EXPECT_EQ(std::string(version_text(Tool::qsokeep)), "qsokeep (qsotools) " QSO_EXPECTED_VERSION "\n");
}

// A help that could not be written is no success, for a script that checks.
TEST(HelpAndVersionText, UnwritableOutputGivesExitCodeOne) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    for (const char* option : {"--help", "--version"}) {
        const char* argv[] = {"copyhop", option, nullptr};
        EXPECT_EQ(answer_help_or_version(Tool::copyhop, 2, argv, full), 1) << option;
    }
    std::fclose(full);
}

// ---- Command lines that only look like the options ------------------------

struct ReachCase {
    const char* name;
    std::string program;
    std::vector<std::string> args;  // "{T}" stands for the working directory
    std::string stdin_text;
    int exit_code;
    std::function<void(const fs::path& root)> check;  // what the real run left
};

void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }

void backed_up(const fs::path& dir) {
    const std::string backup = read_file((dir / "SysBackup.adi").string());
    EXPECT_NE(backup, kOldBackup);
    EXPECT_NE(backup.find("<call:4>K1AB"), std::string::npos) << backup;
}

void untouched_backup(const fs::path& dir) { EXPECT_EQ(read_file((dir / "SysBackup.adi").string()), kOldBackup); }

// The one row of the fixture and the one record of its old backup.
void restored(const fs::path& dir) { EXPECT_EQ(count_rows((dir / "Contacts.DB").string()), 2); }

void not_restored(const fs::path& dir) { EXPECT_EQ(count_rows((dir / "Contacts.DB").string()), 1); }

// An export of the one row of the fixture's log.
void exported(const fs::path& file) {
    const bool adx = file.extension() == ".adx";
    EXPECT_NE(read_file(file.string()).find(adx ? "<CALL>K1AB</CALL>" : "<CALL:4>K1AB"), std::string::npos) << file;
}

std::function<void(const fs::path&)> leaves(Tree changes, std::vector<std::string> gone = {}) {
    return [changes, gone](const fs::path& root) {
        Tree expected{{"--help", regular("h")},
                      {"--version", regular("v")},
                      {"src/--help", regular("sh")},
                      {"src/--version", regular("sv")},
                      {"dst", directory()}};
        for (const auto& [k, v] : changes) expected[k] = v;
        for (const auto& g : gone) expected.erase(g);
        EXPECT_EQ(read_tree(root), with_parents(expected));
    };
}

class LooksLikeAnOption : public ::testing::TestWithParam<ReachCase> {};

TEST_P(LooksLikeAnOption, RunsAsUsual) {
    const ReachCase& c = GetParam();
    TempDir tmp("notoption");
    lay_out(tmp.path(), c.program);
    RunOptions o;
    o.stdin_text = c.stdin_text;
    const RunResult r = run_in(tmp.path(), c.program, c.args, o);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_EQ(r.out, "");
    // The file tools stay silent; the table tools report as on any run;
    // qsoexport is silent when done and prints its usage for a command line
    // it cannot take.
    if (c.program == "qsoexport" && c.exit_code == 2) {
        EXPECT_EQ(r.err.rfind("usage: qsoexport ", 0) == 0 || r.err.find("\nusage: qsoexport ") != std::string::npos,
                  true) << r.err;
    } else if (!is_table_tool(c.program)) {
        EXPECT_EQ(r.err, "");
    }
    c.check(tmp.path());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LooksLikeAnOption,
    ::testing::Values(
        ReachCase{"QsokeepDotSlashHelp", "qsokeep", {"./--help"}, "", 0,
                  [](const fs::path& t) { backed_up(t / "--help"); untouched_backup(t / "--version"); }},
        ReachCase{"QsokeepAbsoluteVersion", "qsokeep", {"{T}/--version"}, "", 0,
                  [](const fs::path& t) { backed_up(t / "--version"); untouched_backup(t / "--help"); }},
        // Arguments after the data directory are ignored, so "--help" is one here.
        ReachCase{"QsokeepHelpWithMoreArguments", "qsokeep", {"--help", "--version"}, "", 0,
                  [](const fs::path& t) { backed_up(t / "--help"); untouched_backup(t / "--version"); }},
        ReachCase{"QsoreplayDotSlashHelp", "qsoreplay", {"./--help"}, "K1OP\n", 0,
                  [](const fs::path& t) { restored(t / "--help"); not_restored(t / "--version"); }},
        ReachCase{"QsoreplayVersionWithMoreArguments", "qsoreplay", {"--version", "x"}, "K1OP\n", 0,
                  [](const fs::path& t) { restored(t / "--version"); not_restored(t / "--help"); }},
        ReachCase{"CopyhopHelpAsFileName", "copyhop", {"--help", "src", "dst"}, "", 0,
                  leaves({{"dst/--help", regular("sh")}})},
        ReachCase{"CopyhopVersionAsFileName", "copyhop", {"--version", "{T}/src", "{T}/dst"}, "", 0,
                  leaves({{"dst/--version", regular("sv")}})},
        ReachCase{"CopyhopHelpAndOneMoreWord", "copyhop", {"--help", "src"}, "", 2, leaves({})},
        ReachCase{"CopyhopHelpInOneArgument", "copyhop", {"--help src dst"}, "", 0,
                  leaves({{"dst/--help", regular("sh")}})},
        ReachCase{"CopyhopBlankBeforeHelp", "copyhop", {" --help"}, "", 2, leaves({})},
        ReachCase{"ErasehopDotSlashHelp", "erasehop", {"./--help"}, "", 0, leaves({}, {"--help"})},
        ReachCase{"ErasehopAbsoluteVersion", "erasehop", {"{T}/--version"}, "", 0, leaves({}, {"--version"})},
        // The command tail drops blanks and tabs in front of the path.
        ReachCase{"ErasehopBlankBeforeHelp", "erasehop", {" --help"}, "", 0, leaves({}, {"--help"})},
        ReachCase{"ErasehopBlankArgumentThenVersion", "erasehop", {"\t", "--version"}, "", 0,
                  leaves({}, {"--version"})},
        ReachCase{"ErasehopHelpWithMoreArguments", "erasehop", {"--help", "--version"}, "", 0, leaves({})},
        ReachCase{"QsoexportDotSlashHelp", "qsoexport", {"./--help", "out.adi"}, "", 0,
                  [](const fs::path& t) { exported(t / "out.adi"); untouched_backup(t / "--help"); }},
        ReachCase{"QsoexportVersionWithFile", "qsoexport", {"--version", "{T}/out.adx"}, "", 0,
                  [](const fs::path& t) { exported(t / "out.adx"); }},
        // Two arguments, neither the file form: the usage, nothing written.
        ReachCase{"QsoexportHelpWithMoreArguments", "qsoexport", {"--help", "--version"}, "", 2,
                  [](const fs::path& t) {
                      std::vector<std::string> names;
                      for (const auto& e : fs::directory_iterator(t)) names.push_back(e.path().filename().string());
                      std::sort(names.begin(), names.end());
                      EXPECT_EQ(names, (std::vector<std::string>{"--help", "--version"}));
                      untouched_backup(t / "--help");
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// Every spelling near the two options is an ordinary path to erasehop: it
// deletes exactly the file the command tail names and prints nothing.
std::vector<std::string> near_spellings(const std::string& option) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < option.size(); ++i) {
        std::string dropped = option;
        dropped.erase(i, 1);
        out.push_back(dropped);
        std::string upper = option;
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
        if (upper != option) out.push_back(upper);
    }
    for (const char* tail : {" ", "\t", "=", "=1", "x", "\r", "\n", "\xff"}) out.push_back(option + tail);
    for (const char* head : {"./", "-", "x", "\r"}) out.push_back(head + option);
    return out;
}

TEST(ErasehopNearSpellings, DeleteTheFileOfThatName) {
    for (const std::string option : {"--help", "--version"}) {
        for (const std::string& name : near_spellings(option)) {
            SCOPED_TRACE(testing::PrintToString(name));
            TempDir tmp("erasenear");
            const std::string file = fs::path(name).filename().string();
            make_tree(tmp.path(), {{"--help", regular("h")}, {"--version", regular("v")}, {file, regular("x")}});
            const RunResult r = run_in(tmp.path(), "erasehop", {name});
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "");
            Tree expected{{"--help", regular("h")}, {"--version", regular("v")}};
            expected.erase(file);  // "./--help" names the option's own file
            EXPECT_EQ(read_tree(tmp.path()), expected);
        }
    }
}

}  // namespace
}  // namespace qso::test
