#include "qsokeep/backup_run.h"

#include <array>
#include <exception>
#include <optional>

#include "adif/adif_record_writer.h"
#include "qsokeep/backup_file.h"
#include "qsokeep/backup_verify.h"
#include "qsokeep/restore_skips.h"
#include "common/data_paths.h"
#include "common/report_text.h"
#include "log/row_pipeline.h"
#include "platform/file_status.h"

namespace qso {

namespace {

// The file is written in blocks of about this size: large enough that the
// writes are few, small enough that the buffer stays in the core's cache and
// a small log does not pay page faults for room it never fills.
constexpr std::size_t kWriteBlock = 256 << 10;

}  // namespace

BackupRun::BackupRun(std::string data_dir, std::string start_dir, RunView& view, BackupOptions options)
    : data_dir_(std::move(data_dir)),
      view_(view),
      options_(std::move(options)),
      TableFileName_(data_file_path(data_dir_, kTableFileName, start_dir)),
      AdifFileName_(data_file_path(data_dir_, kBackupFileName, start_dir)),
      previous_backup_(data_file_path(data_dir_, kPreviousBackupFileName, start_dir)) {}

RunOutcome BackupRun::run() {
    if (const std::optional<std::string> why = platform::lookup_failure(TableFileName_)) {
        // Not missing: a directory that may not be searched, a loop of links.
        // Shown like a log that cannot be opened.
        view_.show_error(TableFileName_ + ": " + *why);
        return RunOutcome::Failed;
    }
    if (!platform::file_exists(TableFileName_)) {
        view_.note("No contact log at " + TableFileName_ + "; nothing was backed up.");
        view_.close_window();
        return RunOutcome::Failed;
    }
    try {
        Table1 = open_table_cursor(TableFileName_);
    } catch (...) {
        // The table could not be opened: the error is shown as it is and the
        // window stays until the user closes it.
        view_.show_error(error_message(std::current_exception()));
        return RunOutcome::Failed;
    }
    RunOutcome outcome = back_up();
    Table1.reset();
    view_.close_window();
    return outcome;
}

RunOutcome BackupRun::back_up() {
    if (const std::optional<std::string> why = BackupFile::refusal(AdifFileName_)) {
        view_.show_failure("Unable to open " + AdifFileName_, *why);
        return RunOutcome::Failed;
    }
    BackupFile::remove_stale(AdifFileName_);
    BackupFile::remove_stale(previous_backup_);
    std::optional<BackupFile> file;
    try {
        file.emplace(AdifFileName_, previous_backup_);
    } catch (const BackupFileError& e) {
        view_.show_failure(e.headline(), e.reason());
        return RunOutcome::Failed;
    } catch (const std::exception& e) {
        view_.show_failure("Unable to open " + AdifFileName_, e.what());
        return RunOutcome::Failed;
    }

    // A layout the writer cannot handle fails here, before the first row, so
    // an empty table of a bad layout fails too.
    if (!BuildAdifRecord(*Table1)) return RunOutcome::Failed;

    std::string block;
    block.reserve(kWriteBlock + (kWriteBlock >> 2));
    // Each record is judged as it is written, by the rule a restore drops
    // records by; each is read back as one record (the round-trip tests
    // hold the writer to that), so the new backup's contacts are its rows,
    // counted like those of the backup it replaces.
    RestoreSkips skips;
    std::optional<BackupVerifier> verifier;
    if (options_.verify) verifier.emplace();
    std::uint64_t written = 0;
    const auto write = [&] {
        if (options_.on_write) options_.on_write(block, written);
        file->write(block);
        written += block.size();
        block.clear();
    };
    BackupFile::Replaced replaced;
    try {
        {
            // The log is read on a thread of its own while this one builds
            // and writes the records of the rows already read; the reader
            // stops when this scope is left, before the table is closed.
            RowPipeline rows(*Table1);
            std::array<std::string_view, kColumnCount> texts;
            for (;;) {
                const RowBatch* batch;
                try {
                    batch = rows.next();
                } catch (...) {
                    view_.show_message(exception_report(std::current_exception()));
                    return RunOutcome::Failed;
                }
                if (!batch) break;
                for (std::size_t i = 0; i < batch->size(); ++i) {
                    if (!BuildAdifRecord(batch->row(i), batch->texts(i, texts))) return RunOutcome::Failed;
                    skips.count(verdict_);
                    if (verifier) verifier->expect(written_);
                    adif::append_with_crlf(block, AdifRecord);
                    if (block.size() >= kWriteBlock) write();
                }
            }
        }
        Table1->close();
        write();
        if (verifier) {
            const VerifyResult result =
                verifier->check(file->new_file_path(), [this] { return open_table_cursor(TableFileName_); });
            if (!result.clean()) {
                // The new file goes with `file`; the old backup stays.
                view_.show_message(result.report(AdifFileName_));
                return RunOutcome::Failed;
            }
        }
        replaced = file->commit(skips.records());
    } catch (const BackupFileError& e) {
        // The old backup is still in place.
        view_.show_failure(e.headline(), e.reason());
        return RunOutcome::Failed;
    } catch (const std::exception& e) {
        // A failed write: the old backup is still in place.
        view_.show_message(e.what());
        return RunOutcome::Failed;
    }
    if (replaced.kept) view_.note(kept_note(replaced.contacts, skips.records()));
    if (const std::string summary = skips.summary(); !summary.empty()) view_.note(summary);
    return RunOutcome::Completed;
}

std::string BackupRun::kept_note(std::optional<std::uint64_t> old_contacts, std::uint64_t contacts) const {
    const auto count = [](std::uint64_t n) { return std::to_string(n) + (n == 1 ? " contact" : " contacts"); };
    std::string text = "The new backup holds " + count(contacts);
    text += old_contacts ? ", fewer than the " + std::to_string(*old_contacts) + " of the one it replaces"
                         : "; the one it replaces could not be read to count its contacts";
    return text + ". That one is kept as " + previous_backup_ + ".";
}

bool BackupRun::BuildAdifRecord(const RowView& row, std::span<const std::string_view> texts) {
    try {
        verdict_ = adif::build_adif_record(row, texts, AdifRecord, options_.verify ? &written_ : nullptr);
        return true;
    } catch (...) {
        view_.show_message(exception_report(std::current_exception()));
        return false;
    }
}

}  // namespace qso
