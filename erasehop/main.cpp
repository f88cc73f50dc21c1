// erasehop PATH: deletes the one file named by the whole command tail, silently.
#include "common/program_info.h"
#include "platform/command_tail.h"
#include "erasehop/erase_command.h"

int main(int argc, char** argv) {
    if (auto code = qso::answer_help_or_version(qso::Tool::erasehop, argc, argv)) return *code;
    try {
        qso::filehelpers::erase_path(qso::platform::process_command_tail(argc, argv));
    } catch (...) {
        // Nothing to report: the exit code is 0 whatever happened.
    }
    return 0;
}
