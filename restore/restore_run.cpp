#include "restore/restore_run.h"

#include <unistd.h>

#include <exception>

#include "common/data_paths.h"
#include "common/file_status.h"
#include "common/report_text.h"
#include "restore/byte_source.h"
#include "restore/record_pipeline.h"
#include "restore/restored_contact_store.h"
#include "store/table_format.h"

namespace qso {

RestoreRun::RestoreRun(std::string data_dir, std::string start_dir,
                       std::string operator_callsign, RunView& view)
    : data_dir_(std::move(data_dir)),
      operator_callsign_(std::move(operator_callsign)),
      view_(view),
      table_path_(data_file_path(data_dir_, kTableFileName, start_dir)),
      AdifFileName_(data_file_path(data_dir_, kBackupFileName, start_dir)) {}

void RestoreRun::end_run() {
    AllowClose_ = true;
    view_.close_window();
}

RunOutcome RestoreRun::run() {
    // Paths are already absolute, so the change of directory cannot move them.
    (void)!::chdir(data_dir_.c_str());
    try {
        refuse_paradox_log_for_writing(table_path_);
        Table1.emplace(table_path_);
    } catch (...) {
        // Missing, locked or damaged log: shown as the error it is.
        view_.show_error(error_message(std::current_exception()));
        end_run();
        return RunOutcome::Failed;
    }
    if (!file_exists(table_path_) || !file_exists(AdifFileName_)) {
        view_.note("No backup file at " + AdifFileName_ + "; nothing was restored.");
        end_run();
        return RunOutcome::Failed;
    }
    RunOutcome outcome = ImportAdif();
    end_run();
    return outcome;
}

RunOutcome RestoreRun::ImportAdif() {
    std::optional<FileByteSource> file = FileByteSource::open(AdifFileName_);
    if (!file) {
        view_.show_message("Unable to open ADIF file.");
        return RunOutcome::Failed;
    }
    RestoredContactStore store(*Table1, operator_callsign_);
    std::exception_ptr failure;
    try {
        read_records_in_background(*file, store);
    } catch (...) {
        failure = std::current_exception();
    }
    summary_ = {store.records(), store.rows_added(), store.dropped()};
    // Rows stored before a failure stay: they are committed either way, and
    // the failing record never reached the table.
    try {
        Table1->commit();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    summary_.rows_added = Table1->rows_committed();
    if (failure) {
        view_.show_message(exception_report(failure));
        return RunOutcome::Failed;
    }
    return RunOutcome::Completed;
}

}  // namespace qso
