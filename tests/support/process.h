// Runs one of the built programs (or any command) as a child process, with
// chosen arguments, environment, working directory and standard input.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qso::test {

struct RunOptions {
    std::vector<std::string> args;          // without the program itself
    // Windows only: the child's whole command line, as its caller wrote it
    // (program name included), passed on unchanged; `args` is then unused.
    std::optional<std::string> command_line;
    std::string stdin_text;                 // fed to the child, then closed
    std::optional<std::string> cwd;         // working directory
    // Environment: the parent's, less the display variables (so programs run
    // headless unless a test sets them), with these set or, for an empty
    // optional, removed.
    std::map<std::string, std::optional<std::string>> env;
    int timeout_seconds = 120;
    // Runs the child as the unprivileged user nobody (uid and gid 65534, no
    // supplementary groups); only a test running as root can ask for it.
    bool unprivileged = false;
};

// The uid and gid of an unprivileged run.
inline constexpr unsigned kUnprivilegedId = 65534;

struct RunResult {
    int exit_code = -1;     // -1 when killed by a signal
    int signal = 0;         // the signal that ended it, 0 if none
    std::string out;
    std::string err;
    bool timed_out = false;
};

// Path of a program in the build's bin directory.
std::string bin(const std::string& program);

RunResult run(const std::string& program, const RunOptions& options = {});

// Starts a child and returns its pid without waiting; the child's output goes
// to /dev/null. For tests that kill or race a running program.
int spawn(const std::string& program, const RunOptions& options = {});

}  // namespace qso::test
