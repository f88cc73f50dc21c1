/*
 * Takes a leading --verify out of the program's arguments.
 */
#include "qsokeep/keep_command.h"

namespace qso {

KeepCommand parse_keep_command(std::vector<std::string> args) {
    KeepCommand command;
    if (args.size() > 1 && args[1] == kVerifyOption) {
        command.verify = true;
        // Erasing it moves the data directory into args[1], where data_dir() reads it.
        args.erase(args.begin() + 1);
    }
    command.args = std::move(args);
    return command;
}

}  // namespace qso
