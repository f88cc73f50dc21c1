// qsokeep DATA_DIR: backs the contact log DATA_DIR/Contacts.DB up into
// DATA_DIR/SysBackup.adi.
#include <string>
#include <vector>

#include "qsokeep/backup_run.h"
#ifdef _WIN32
#include "qsokeep/keep_win32_form.h"
#endif
#include "common/data_paths.h"
#include "common/program_info.h"
#include "common/report_text.h"
#include "ui/app_shell.h"
#include "ui/headless_reporter.h"

namespace {

constexpr const char* kUsage = "usage: qsokeep DATA_DIR  (backs DATA_DIR/Contacts.DB up into DATA_DIR/SysBackup.adi)";

}  // namespace

int main(int argc, char** argv) {
    if (auto code = qso::answer_help_or_version(qso::Tool::qsokeep, argc, argv)) return *code;
    qso::ui::Program program{
        "qsokeep",
        kUsage,
        [argc, argv](const std::string& data_dir) {
            qso::ui::HeadlessReporter reporter;
            // An empty argument would name the root directory.
            if (data_dir.empty()) {
                reporter.print(kUsage);
                return 2;
            }
            if (argc > 2) reporter.print(qso::ignored_arguments_warning(data_dir, std::vector<std::string>(argv + 2, argv + argc)));
            qso::BackupRun run(data_dir, qso::current_directory(), reporter);
            return run.run() == qso::RunOutcome::Completed ? 0 : 1;
        },
#ifdef _WIN32
        [](const std::string& data_dir) -> std::unique_ptr<qso::ui::Window> {
            return std::make_unique<qso::keep::KeepWin32Form>(data_dir);
        },
#elif defined(QSO_WINDOW_MODULE)
        QSO_WINDOW_MODULE,  // the Qt window, loaded only to be shown
#else
        nullptr,  // no windows in this build
#endif
    };
    return qso::ui::run_program(argc, argv, program);
}
