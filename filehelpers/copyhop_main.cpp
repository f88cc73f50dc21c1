// copyhop FILE SRCDIR DSTDIR: copies SRCDIR/FILE over DSTDIR/FILE, silently.
#include "common/program_info.h"
#include "filehelpers/command_tail.h"
#include "filehelpers/copy_command.h"

#include <csignal>

int main(int argc, char** argv) {
    if (auto code = qso::answer_help_or_version(qso::Tool::copyhop, argc, argv)) return *code;
    // Past a file size limit, let write fail (and the temporary file be
    // removed) instead of being killed halfway through the copy.
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return qso::filehelpers::run_copy(qso::filehelpers::command_tail(argc, argv));
    } catch (...) {
        return qso::filehelpers::kCopyAttempted;  // never a word on stderr
    }
}
