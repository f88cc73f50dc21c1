// One restore: reads the backup file and appends a row to the log for each
// complete record. Front ends (window or headless) only show what the run
// tells them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/run_view.h"
#include "log/contact_appender.h"

namespace qso {

struct RestoreSummary {
    bool read = false;             // the backup file was opened and read
    std::uint64_t records = 0;     // record ends read
    std::uint64_t rows_added = 0;  // rows stored
    std::uint64_t dropped = 0;     // records without a callsign or a time
    // The rest of the records: read, but not stored because the run failed
    // (a row the log refused, a commit that failed).
    std::uint64_t not_stored() const { return records - rows_added - dropped; }
};

// The headless run's last line: records read, rows added, records dropped,
// and, after a failure, the records that were not stored.
std::string restore_summary_line(const std::string& backup_path, const RestoreSummary& summary);

// What a restore says of a backup file that is an ADX (XML) file, which it
// does not read; in a message box or on standard error alike.
std::string adx_refusal_text(const std::string& backup_path);

class RestoreRun {
public:
    // `data_dir` is the program's first argument; a relative one is taken
    // from `start_dir`. `operator_callsign` is what the user typed.
    RestoreRun(std::string data_dir, std::string start_dir, std::string operator_callsign,
               RunView& view);

    RunOutcome run();

    bool AllowClose() const { return AllowClose_; }
    const std::string& table_path() const { return table_path_; }
    const std::string& AdifFileName() const { return AdifFileName_; }
    const RestoreSummary& summary() const { return summary_; }

private:
    RunOutcome ImportAdif();
    void end_run();
    RunOutcome fail_run();

    std::string data_dir_;
    std::string operator_callsign_;
    RunView& view_;
    std::string table_path_;
    std::string AdifFileName_;
    std::optional<ContactAppender> Table1;
    bool AllowClose_ = false;
    RestoreSummary summary_;
};

}  // namespace qso
