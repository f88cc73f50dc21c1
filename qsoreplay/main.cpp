// qsoreplay DATA_DIR: asks the operator's callsign, then restores
// DATA_DIR/SysBackup.adi into DATA_DIR/Contacts.DB.
#include <cstdio>
#include <string>

#include "common/data_paths.h"
#include "common/errors.h"
#include "common/program_info.h"
#include "platform/standard_input.h"
#include "qsoreplay/callsign_line.h"
#ifdef _WIN32
#include "qsoreplay/replay_win32_form.h"
#elif defined(QSO_WITH_QT)
#include "qsoreplay/form1.h"
#endif
#include "adif/import_conversions.h"
#include "qsoreplay/restore_run.h"
#include "ui/app_shell.h"
#include "ui/headless_reporter.h"

namespace {

int restore_headless(const std::string& data_dir) {
    qso::ui::HeadlessReporter reporter;
    // Without a window the callsign is the first line of standard input,
    // taken as if typed into the window.
    if (qso::platform::standard_input_is_terminal()) std::fputs("Please enter your callsign: ", stderr);
    std::string callsign;
    try {
        callsign = qso::typed_callsign(qso::read_callsign_line(0));
    } catch (const qso::EInOutError& e) {
        reporter.print(e.what());
        return 1;
    }
    qso::RestoreRun run(data_dir, qso::current_directory(), callsign, reporter);
    const qso::RunOutcome outcome = run.run();
    const qso::RestoreSummary& s = run.summary();
    reporter.print("Read " + std::to_string(s.records) + " records from " + run.AdifFileName() +
                   ": " + std::to_string(s.rows_added) + " rows added, " +
                   std::to_string(s.dropped) + " dropped for want of a callsign or a time.");
    return outcome == qso::RunOutcome::Completed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (auto code = qso::answer_help_or_version(qso::Tool::qsoreplay, argc, argv)) return *code;
    qso::ui::Program program{
        "qsoreplay",
        "usage: qsoreplay DATA_DIR  (restores DATA_DIR/SysBackup.adi into DATA_DIR/Contacts.DB; "
        "the operator's callsign is read from standard input)",
        restore_headless,
#ifdef _WIN32
        [](const std::string& data_dir) -> std::unique_ptr<qso::ui::Window> {
            return std::make_unique<qso::replay::ReplayWin32Form>(data_dir);
        },
#elif defined(QSO_WITH_QT)
        [](const std::string& data_dir) -> std::unique_ptr<QWidget> {
            return std::make_unique<qso::replay::TForm1>(data_dir);
        },
#else
        nullptr,  // no windows in this build
#endif
    };
    return qso::ui::run_program(argc, argv, program);
}
