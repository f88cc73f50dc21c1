// copyhop FILE SRCDIR DSTDIR: copies SRCDIR/FILE over DSTDIR/FILE, silently.
#include "common/program_info.h"
#include "platform/command_tail.h"
#include "copyhop/copy_command.h"
#include "platform/process.h"

int main(int argc, char** argv) {
    if (auto code = qso::answer_help_or_version(qso::Tool::copyhop, argc, argv)) return *code;
    qso::platform::let_writes_fail_past_size_limit();
    try {
        return qso::filehelpers::run_copy(qso::platform::process_command_tail(argc, argv));
    } catch (...) {
        return qso::filehelpers::kCopyAttempted;  // never a word on stderr
    }
}
