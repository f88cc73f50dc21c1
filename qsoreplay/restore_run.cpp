#include "qsoreplay/restore_run.h"

#include <cerrno>
#include <exception>
#include <optional>
#include <string_view>

#include "adif/adx_signature.h"
#include "common/data_paths.h"
#include "common/errors.h"
#include "common/report_text.h"
#include "platform/file_status.h"
#include "qsoreplay/backup_source.h"
#include "qsoreplay/record_pipeline.h"
#include "qsoreplay/restored_contact_store.h"
#include "log/table_format.h"

namespace qso {

namespace {

// The window shows this alone; a run without a display adds the path and the
// reason.
constexpr std::string_view kUnableToOpenAdif = "Unable to open ADIF file.";

// Read-only: no write permission bit at all (so even root leaves it alone), or
// none this user may use.
bool log_is_read_only(const std::string& path) {
    return platform::is_read_only(path) || (platform::file_exists(path) && !platform::may_write(path));
}

// Reads the first bytes of `file` and goes back to its start.
bool starts_as_adx(adif::ByteSource& file, const std::string& path) {
    std::string head(adif::kAdxSignatureBytes, '\0');
    std::size_t n = 0;
    while (n < head.size()) {
        const std::size_t got = file.read(head.data() + n, head.size() - n);
        if (got == 0) break;
        n += got;
    }
    head.resize(n);
    if (!file.rewind()) throw EInOutError("Error reading " + path + ": cannot go back to its start");
    return adif::looks_like_adx(head);
}

}  // namespace

std::string adx_refusal_text(const std::string& backup_path) {
    return backup_path + " is an ADX (XML) file. qsoreplay restores ADI files only; read an ADX file with qsoimport. "
                         "Nothing was restored.";
}

RestoreRun::RestoreRun(std::string data_dir, std::string start_dir,
                       std::string operator_callsign, RunView& view)
    : data_dir_(std::move(data_dir)),
      operator_callsign_(std::move(operator_callsign)),
      view_(view),
      table_path_(data_file_path(data_dir_, kTableFileName, start_dir)),
      AdifFileName_(data_file_path(data_dir_, kBackupFileName, start_dir)) {}

std::string restore_summary_line(const std::string& backup_path, const RestoreSummary& s) {
    std::string line = "Read " + std::to_string(s.records) + " records from " + backup_path + ": " +
                       std::to_string(s.rows_added) + " rows added, " + std::to_string(s.dropped) +
                       " dropped for want of a callsign or a time";
    if (const std::uint64_t rest = s.not_stored(); rest != 0) {
        line += ", " + std::to_string(rest) + " not added because of the error above";
    }
    return line + ".";
}

void RestoreRun::end_run() {
    AllowClose_ = true;
    view_.close_window();
}

RunOutcome RestoreRun::run() {
    // The engine would block reading a named pipe, so what is no regular file
    // is refused before it is opened.
    if (platform::exists_but_not_regular(table_path_)) {
        view_.show_error(table_path_ + ": not a regular file");
        return fail_run();
    }
    try {
        refuse_paradox_log_for_writing(table_path_);
    } catch (...) {
        view_.show_error(error_message(std::current_exception()));
        return fail_run();
    }
    // A read-only log is not even opened for writing: run as root, the engine
    // could write into it (a leftover journal is rolled back on first read).
    const bool read_only = log_is_read_only(table_path_);
    if (!read_only) {
        try {
            Table1.emplace(table_path_);
        } catch (...) {
            // Missing, locked or damaged log: shown as the error it is.
            view_.show_error(error_message(std::current_exception()));
            return fail_run();
        }
    }
    if (!platform::file_exists(table_path_)) {
        view_.note("No contact log at " + table_path_ + "; nothing was restored.");
        return fail_run();
    }
    switch (platform::kind_of(AdifFileName_)) {
    case platform::EntryKind::none:
        // Plainly missing, or a path that cannot be looked into.
        if (const std::optional<std::string> why = platform::lookup_failure(AdifFileName_)) {
            view_.show_failure(kUnableToOpenAdif, AdifFileName_ + ": " + *why);
        } else {
            view_.note("No backup file at " + AdifFileName_ + "; nothing was restored.");
        }
        return fail_run();
    case platform::EntryKind::directory:
        view_.show_failure(kUnableToOpenAdif, AdifFileName_ + ": " + platform::errno_text(EISDIR));
        return fail_run();
    default:
        break;  // a named pipe or a device is refused when opened
    }
    if (read_only) {
        // What the engine says when a write into such a file is refused.
        view_.show_message(exception_report(
            std::make_exception_ptr(EDBEngineError(table_path_ + ": attempt to write a readonly database"))));
        return fail_run();
    }
    try {
        // Rows added to a damaged file could make the damage worse or be lost
        // with it: the file is left exactly as it is.
        Table1->check_sound();
    } catch (...) {
        view_.show_error(error_message(std::current_exception()));
        return fail_run();
    }
    RunOutcome outcome = ImportAdif();
    end_run();
    return outcome;
}

RunOutcome RestoreRun::fail_run() {
    end_run();
    return RunOutcome::Failed;
}

RunOutcome RestoreRun::ImportAdif() {
    std::string why;
    std::optional<BackupSource> file = BackupSource::open(AdifFileName_, why);
    if (!file) {
        view_.show_failure(kUnableToOpenAdif, AdifFileName_ + ": " + why);
        return RunOutcome::Failed;
    }
    try {
        // An ADX file holds no ADI record: read as one, it would pass for an
        // empty backup.
        if (starts_as_adx(*file, AdifFileName_)) {
            view_.show_message(adx_refusal_text(AdifFileName_));
            return RunOutcome::Failed;
        }
    } catch (...) {
        view_.show_message(exception_report(std::current_exception()));
        return RunOutcome::Failed;
    }
    RestoredContactStore store(*Table1, operator_callsign_);
    std::exception_ptr failure;
    adif::ReaderStats read;
    try {
        read = read_records_in_background(*file, store);
    } catch (...) {
        failure = std::current_exception();
    }
    summary_ = {true, store.records(), store.rows_added(), store.dropped()};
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
    if (read.unfinished_fields != 0) {
        // A cut-off file is no complete restore, though every whole record is kept.
        view_.show_message(unfinished_record_report(AdifFileName_, read.unfinished_fields, read.bytes));
        return RunOutcome::Failed;
    }
    return RunOutcome::Completed;
}

}  // namespace qso
