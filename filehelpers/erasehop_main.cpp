// erasehop PATH: deletes the one file named by the whole command tail, silently.
#include "filehelpers/command_tail.h"
#include "filehelpers/erase_command.h"

int main(int argc, char** argv) {
    try {
        qso::filehelpers::erase_path(qso::filehelpers::command_tail(argc, argv));
    } catch (...) {
        // Nothing to report: the exit code is 0 whatever happened.
    }
    return 0;
}
