// qsokeep [--verify] DATA_DIR: backs the contact log DATA_DIR/Contacts.DB up
// into DATA_DIR/SysBackup.adi; with --verify the new backup is read back and
// compared with the log before it replaces the old one.
#include <string>
#include <vector>

#include "qsokeep/backup_run.h"
#include "qsokeep/keep_command.h"
#ifdef _WIN32
#include "qsokeep/keep_win32_form.h"
#endif
#ifdef QSO_KEEP_TEST_HOOKS
#include "tests/qsokeep/keep_test_hooks.h"
#endif
#include "common/data_paths.h"
#include "common/program_info.h"
#include "common/report_text.h"
#include "platform/process.h"
#include "ui/app_shell.h"
#include "ui/headless_reporter.h"

namespace {

constexpr const char* kUsage =
    "usage: qsokeep DATA_DIR  (backs DATA_DIR/Contacts.DB up into DATA_DIR/SysBackup.adi)";

}  // namespace

int main(int argc, char** argv) {
    if (auto code = qso::answer_help_or_version(qso::Tool::qsokeep, argc, argv)) return *code;
    // The shells read the data directory from the arguments as given; the
    // runs take it from here, --verify left out.
    const qso::KeepCommand command = qso::parse_keep_command(qso::platform::program_arguments(argc, argv));
    qso::ui::Program program{
        "qsokeep",
        kUsage,
        [&command](const std::string&) {
            qso::ui::HeadlessReporter reporter;
            const std::string data_dir = command.data_dir();
            // An empty argument would name the root directory.
            if (data_dir.empty()) {
                reporter.print(kUsage);
                return 2;
            }
            if (command.args.size() > 2)
                reporter.print(qso::ignored_arguments_warning(
                    data_dir, std::vector<std::string>(command.args.begin() + 2, command.args.end())));
            qso::BackupOptions options{.verify = command.verify, .on_write = {}};
#ifdef QSO_KEEP_TEST_HOOKS
            // Only in the tests' own build of the program.
            options.on_write = qso::test_hooks::changed_byte();
#endif
            qso::BackupRun run(data_dir, qso::current_directory(), reporter, std::move(options));
            return run.run() == qso::RunOutcome::Completed ? 0 : 1;
        },
#if defined(QSO_KEEP_TEST_HOOKS)
        nullptr,  // headless only
#elif defined(_WIN32)
        [&command](const std::string&) -> std::unique_ptr<qso::ui::Window> {
            return std::make_unique<qso::keep::KeepWin32Form>(command.data_dir(), command.verify);
        },
#elif defined(QSO_WINDOW_MODULE)
        QSO_WINDOW_MODULE,  // the Qt window, loaded only to be shown
#else
        nullptr,  // no windows in this build
#endif
    };
    return qso::ui::run_program(argc, argv, program);
}
