// One backup of the contact log: every row, in Date, Time, Callsign order,
// into the backup file as ADIF records. Front ends (window or headless) only
// show what the run tells them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "adif/adif_record_writer.h"
#include "adif/restore_rules.h"
#include "common/row_view.h"
#include "common/run_view.h"
#include "log/table_cursor.h"

namespace qso {

struct BackupOptions {
    // --verify: the new backup is read back and compared with the log before
    // it replaces the old one; any difference keeps the old one and fails
    // the run (backup_verify.h).
    bool verify = false;
    // Called with each block of the new file, and the block's offset in the
    // file, just before it is written: lets a test change the bytes as a
    // faulty writer or disk would.
    std::function<void(std::string& bytes, std::uint64_t offset)> on_write;
};

class BackupRun {
public:
    // `data_dir` is the program's first argument; a relative one is taken
    // from `start_dir`.
    BackupRun(std::string data_dir, std::string start_dir, RunView& view, BackupOptions options = {});

    // Runs the whole backup once and says how it ended.
    RunOutcome run();

    const std::string& TableFileName() const { return TableFileName_; }
    const std::string& AdifFileName() const { return AdifFileName_; }

private:
    RunOutcome back_up();
    // Builds the record of `row` into AdifRecord; on failure shows the
    // exception report, asks the window to close and returns false.
    // `texts`: the row's texts by position, where the caller has them.
    bool BuildAdifRecord(const RowView& row, std::span<const std::string_view> texts = {});
    // What a run without a display says when the replaced backup is kept.
    std::string kept_note(std::optional<std::uint64_t> old_contacts, std::uint64_t contacts) const;

    std::string data_dir_;
    RunView& view_;
    BackupOptions options_;
    std::string TableFileName_;
    std::string AdifFileName_;
    std::string previous_backup_;  // where a backup holding more contacts is kept
    std::string AdifRecord;
    adif::RestoreVerdict verdict_;  // what a restore makes of AdifRecord
    adif::WrittenValues written_;   // its values, for --verify
    std::unique_ptr<TableCursor> Table1;
};

}  // namespace qso
