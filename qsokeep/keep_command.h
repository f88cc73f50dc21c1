// qsokeep's command line: [--verify] DATA_DIR, further arguments ignored.
#pragma once

#include <string>
#include <vector>

namespace qso {

inline constexpr const char* kVerifyOption = "--verify";

struct KeepCommand {
    bool verify = false;
    // The program's arguments with --verify taken out: the program name, then
    // the data directory (when given) and whatever follows it.
    std::vector<std::string> args;

    std::string data_dir() const { return args.size() > 1 ? args[1] : std::string(); }
};

// --verify counts only as the first argument, so that a data directory of
// that name is still reachable as ./--verify (or after another --verify).
KeepCommand parse_keep_command(std::vector<std::string> args);

}  // namespace qso
