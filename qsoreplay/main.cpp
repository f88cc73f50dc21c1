// qsoreplay DATA_DIR: asks the operator's callsign, then restores
// DATA_DIR/SysBackup.adi into DATA_DIR/Contacts.DB.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/data_paths.h"
#include "common/errors.h"
#include "common/program_info.h"
#include "common/report_text.h"
#include "platform/standard_input.h"
#include "qsoreplay/callsign_line.h"
#ifdef _WIN32
#include "qsoreplay/replay_win32_form.h"
#endif
#include "adif/import_conversions.h"
#include "qsoreplay/restore_run.h"
#include "ui/app_shell.h"
#include "ui/headless_reporter.h"

namespace {

constexpr const char* kUsage =
    "usage: qsoreplay DATA_DIR  (restores DATA_DIR/SysBackup.adi into DATA_DIR/Contacts.DB; "
    "the operator's callsign is read from standard input)";

int restore_headless(const std::string& data_dir, const std::vector<std::string>& ignored) {
    qso::ui::HeadlessReporter reporter;
    // An empty argument would name the root directory.
    if (data_dir.empty()) {
        reporter.print(kUsage);
        return 2;
    }
    if (!ignored.empty()) reporter.print(qso::ignored_arguments_warning(data_dir, ignored));
    // Without a window the callsign is the first line of standard input,
    // taken as if typed into the window.
    if (qso::platform::standard_input_is_terminal()) std::fputs("Please enter your callsign: ", stderr);
    std::string callsign;
    try {
        callsign = qso::adif::typed_callsign(qso::read_callsign_line(0));
    } catch (const qso::EInOutError& e) {
        reporter.print(e.what());
        return 1;
    }
    qso::RestoreRun run(data_dir, qso::current_directory(), callsign, reporter);
    const qso::RunOutcome outcome = run.run();
    // Only a run that read the file has something to sum up.
    if (run.summary().read) reporter.print(qso::restore_summary_line(run.AdifFileName(), run.summary()));
    return outcome == qso::RunOutcome::Completed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (auto code = qso::answer_help_or_version(qso::Tool::qsoreplay, argc, argv)) return *code;
    qso::ui::Program program{
        "qsoreplay",
        kUsage,
        [argc, argv](const std::string& data_dir) {
            return restore_headless(data_dir, std::vector<std::string>(argv + std::min(argc, 2), argv + argc));
        },
#ifdef _WIN32
        [](const std::string& data_dir) -> std::unique_ptr<qso::ui::Window> {
            return std::make_unique<qso::replay::ReplayWin32Form>(data_dir);
        },
#elif defined(QSO_WINDOW_MODULE)
        QSO_WINDOW_MODULE,  // the Qt window, loaded only to be shown
#else
        nullptr,  // no windows in this build
#endif
    };
    return qso::ui::run_program(argc, argv, program);
}
