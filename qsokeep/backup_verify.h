// qsokeep --verify: the new backup, read back with the restore's own reader
// before it replaces the old one, must give every row of the log as a restore
// would store it. While the backup is written, each row is turned into the
// texts a restore stores (the writer's value rules, the file's documented
// losses, the restore's conversions) and kept as a 64-bit digest of those
// texts; the file is then read back, each record converted the same way and
// its digest compared. Any change of a single value always changes the
// digest. Rows whose digests differ are read again from the log to name the
// columns and both values.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adif/adif_record_writer.h"
#include "adif/captured_values.h"
#include "adif/restored_row.h"
#include "common/row_view.h"
#include "log/table_cursor.h"

namespace qso {

// One value that differs: the row (from 1, in backup order), the column, the
// log's text and the text read back, both as a restore would store them.
struct VerifyDifference {
    std::uint64_t row = 0;
    std::string column;
    std::string log_value;
    std::string backup_value;
};

struct VerifyResult {
    std::uint64_t rows = 0;     // rows of the log written
    std::uint64_t records = 0;  // records read back
    std::uint64_t rows_differing = 0;
    // What went wrong beyond single values (the file cannot be read back, it
    // ends inside a record, the counts differ); empty when nothing did.
    std::string problem;
    std::vector<VerifyDifference> differences;  // of the first rows that differ

    bool clean() const { return problem.empty() && rows_differing == 0 && records == rows; }
    // The text a run shows: what differs, row by row; empty when clean().
    std::string report(const std::string& backup_path) const;
};

class BackupVerifier {
public:
    // Rows whose values are named in the report; the rest are only counted.
    static constexpr std::size_t kRowsNamed = 5;

    // Takes the row being written, as the writer took its values.
    void expect(const WrittenValues& values);

    // Reads the file at `path` back as a restore reads it and compares it
    // with the rows given to expect(). `reopen_log` gives the log's rows again
    // in the same order, to name the values of rows that differ.
    VerifyResult check(const std::string& path, const std::function<std::unique_ptr<TableCursor>()>& reopen_log);

    // The texts a restore stores for a row the writer took `values` from,
    // and their digest.
    static std::uint64_t expected_texts(const WrittenValues& values, CapturedValues& out, RestoredRow& conversions,
                                        std::string& buf);
    static std::uint64_t digest(const CapturedValues& values) noexcept;

private:
    std::vector<std::uint64_t> digests_;
    CapturedValues expected_;
    RestoredRow conversions_;
    std::string buf_;
};

}  // namespace qso
