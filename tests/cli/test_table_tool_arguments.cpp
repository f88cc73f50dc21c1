// The data directory argument of the two table tools without a display: an
// empty one is a usage error, and arguments after it are named in a warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/contact_log.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace qso::test {
namespace {

struct Tool {
    const char* program;
    const char* usage;
};

const std::vector<Tool> kTools{
    {"qsokeep", "usage: qsokeep DATA_DIR  (backs DATA_DIR/Contacts.DB up into DATA_DIR/SysBackup.adi)\n"},
    {"qsoreplay",
     "usage: qsoreplay DATA_DIR  (restores DATA_DIR/SysBackup.adi into DATA_DIR/Contacts.DB; the operator's "
     "callsign is read from standard input)\n"},
};

RunResult run_tool(const Tool& tool, const std::vector<std::string>& args, const std::string& cwd = {}) {
    RunOptions o;
    o.args = args;
    o.stdin_text = "K1OP\n";
    if (!cwd.empty()) o.cwd = cwd;
    return run(bin(tool.program), o);
}

// Each argument list starts with an empty data directory, alone or followed by "extra". Either way
// the tool must exit with 2, print exactly its usage text on standard error and nothing on
// standard output.
TEST(TableToolArguments, EmptyDataDirectoryIsAUsageError) {
    for (const Tool& tool : kTools) {
        SCOPED_TRACE(tool.program);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{""}, std::vector<std::string>{"", "extra"}}) {
            const RunResult r = run_tool(tool, args);
            EXPECT_EQ(r.exit_code, 2);
            EXPECT_EQ(r.err, tool.usage);
            EXPECT_EQ(r.out, "");
        }
    }
}

TEST(TableToolArguments, ExtraArgumentsAreNamedAndTheFirstIsUsed) {
    for (const Tool& tool : kTools) {
        SCOPED_TRACE(tool.program);
        TempDir parent("tool-args");
        // `qsokeep ~/my log` unquoted: argument 1 is ~/my.
        const std::string my = parent.file("my");
        // Running in `parent` means a stray "log" would name a directory there. `my` is the one
        // that holds a log and a backup, so only it can make the run succeed.
        std::filesystem::create_directory(my);
        create_log(my + "/Contacts.DB");
        write_file(my + "/SysBackup.adi", "<call:4>K1AB<time_on:4>1200<eor>\r\n");
        struct Case {
            std::vector<std::string> extra;
            std::string named;
        };
        // `named` is how the warning quotes the ignored arguments, joined by ", ". For {"log", "",
        // "a b"} that is "log", "", "a b", so an empty argument still shows as "".
        for (const Case& c : {Case{{"log"}, "\"log\""}, Case{{"log", "", "a b"}, "\"log\", \"\", \"a b\""}}) {
            std::vector<std::string> args{my};
            args.insert(args.end(), c.extra.begin(), c.extra.end());
            const RunResult r = run_tool(tool, args, parent.path().string());
            EXPECT_EQ(r.exit_code, 0) << r.err;
            const std::string warning = "Only the first argument names the data directory (\"" + my +
                                        "\"); ignored: " + c.named + ". Put a directory name with blanks in quotes.\n";
            // The warning must open standard error.
            EXPECT_EQ(r.err.substr(0, warning.size()), warning) << r.err;
            // Searching from offset 1 skips the warning that opens standard error, so any later
            // "Only the first" means the warning was repeated.
            EXPECT_EQ(r.err.find("Only the first", 1), std::string::npos) << "one warning line: " << r.err;
        }
    }
}

}  // namespace
}  // namespace qso::test
