/*
 * Runs one import from start to end. Every input file must be a regular file and the log must pass
 * refuse_unfit_log before the log is opened and its transaction started. The files are then read
 * on a second thread while Importer, on this one, counts each record, lists refusals, and skips
 * duplicates, looking first among this run's rows (RunIndex) and then in the log as it stood at
 * the start. commit() comes only after reading returns, so an exception thrown earlier leaves it
 * uncalled.
 */
#include "qsoimport/import_run.h"

#include <cerrno>
#include <optional>

#include "common/data_paths.h"
#include "common/errors.h"
#include "platform/file_status.h"
#include "qsoimport/duplicate_rule.h"
#include "qsoimport/import_log.h"
#include "qsoimport/import_reading.h"
#include "qsoimport/run_index.h"

namespace qso::importer {

namespace {

// Every file is looked at before the log is touched: a missing one ends the
// run before anything is read.
void refuse_unreadable_file(const std::string& path) {
    // A path that does not exist gets the reason the platform reports for looking it up, else the
    // text for ENOENT.
    switch (platform::kind_of(path)) {
    case platform::EntryKind::regular:
        return;
    case platform::EntryKind::directory:
        throw EInOutError(path + ": " + platform::errno_text(EISDIR));
    case platform::EntryKind::other:
        throw EInOutError(path + ": not a regular file");
    case platform::EntryKind::none:
        break;
    }
    const std::optional<std::string> why = platform::lookup_failure(path);
    throw EInOutError(path + ": " + (why ? *why : platform::errno_text(ENOENT)));
}

// The calling thread's half: each prepared record looked up and added.
class Importer final : public RecordConsumer {
public:
    // window_ is in seconds (1 minute gives 60); index_ can be built from it because window_ is
    // declared before index_.
    Importer(ImportLog& log, const ImportOptions& options, ImportSummary& summary)
        : log_(log), options_(options), summary_(summary), window_(options.window_minutes * 60), index_(window_) {}

    void take(ImportRecord& r) override {
        ++summary_.read;
        // Grows the per-file counts when a file index lies beyond the size set up front.
        if (r.file >= summary_.records_per_file.size()) summary_.records_per_file.resize(r.file + 1, 0);
        ++summary_.records_per_file[r.file];
        if (r.refusal != Refusal::None) {
            ++summary_.not_added;
            // Every refusal is counted, but only the first kListedRefusals keep their details.
            if (summary_.refused.size() < kListedRefusals) {
                summary_.refused.push_back({r.file, r.number, r.refusal, r.detail});
            }
            return;
        }
        const adif::CapturedValues& v = r.values;
        const std::string& date = v[Column::Date];
        const std::string& time = v[Column::Time];
        const std::string& family = families_.of(v[Column::Mode]);
        const std::optional<int> seconds = seconds_of_day(time);
        // -1 marks a time that is not HH:MM:SS; make_key then puts the time text into the key, so
        // only the exact same text matches.
        const int s = seconds ? *seconds : -1;
        RunIndex::make_key(date, v[Column::Callsign], v[Column::Band], family, time, s, key_);
        // The run's own rows are checked first, and the log only when none matches, so each
        // duplicate is counted once. With keep_duplicates it is still added and counted as added.
        if (index_.contains(key_, s)) {
            ++summary_.duplicates_within;
            if (!options_.keep_duplicates) return;
        } else if (log_.holds(date, time, v[Column::Callsign], v[Column::Band], family, window_)) {
            ++summary_.duplicates_of_log;
            if (!options_.keep_duplicates) return;
        }
        if (!options_.dry_run) {
            // row_ holds views into this batch's texts; end_batch() has the log copy any still
            // waiting before the batch is reused.
            for (std::size_t i = 0; i < row_.size(); ++i) row_[i] = v.slots[i];
            log_.add(row_);
        }
        // Indexed in a dry run as well, so duplicates within the files are counted the same as in
        // a real run.
        index_.add(key_, s);
        ++summary_.added;
    }

    // The rows waiting for their group point into the batch's records.
    void end_batch() override {
        if (!options_.dry_run) log_.keep_waiting_rows();
    }

private:
    ImportLog& log_;
    const ImportOptions& options_;
    ImportSummary& summary_;
    int window_;
    RunIndex index_;
    ModeFamilies families_;
    std::string key_;
    std::array<std::string_view, kColumnCount> row_{};
};

}  // namespace

ImportSummary run_import(const ImportOptions& options, const std::string& start_dir) {
    // Every file is checked before the log, and the log before it is opened, so an unreadable file
    // leaves the log untouched.
    const std::string table = data_file_path(options.dir, kTableFileName, start_dir);
    ImportSummary summary;
    summary.records_per_file.assign(options.files.size(), 0);
    summary.dry_run = options.dry_run;
    summary.keep_duplicates = options.keep_duplicates;
    summary.files = options.files;
    std::vector<std::string> paths;
    for (const std::string& f : options.files) {
        paths.push_back(f);
        refuse_unreadable_file(f);
    }
    refuse_unfit_log(table);
    ImportLog log(table, options.dry_run);
    Importer importer(log, options, summary);
    ReadingResult read = read_files_in_background(paths, options.operator_callsign, importer);
    // Runs only once every record has been taken; the tally of fields is moved out afterwards.
    log.commit();
    summary.fields = std::move(read.fields);
    return summary;
}

}  // namespace qso::importer
