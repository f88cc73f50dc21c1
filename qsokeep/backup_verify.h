// qsokeep --verify: the new backup, read back with the restore's own reader
// before it replaces the old one, must give every row of the log as a restore
// would store it.
//
// While the backup is written, each row's values are kept as one 64-bit
// digest of the texts the reader must capture for them (the values as
// written, less the file's documented losses). The file is then read back and
// each record's captured texts digested alike; equal texts make a record
// equal after the restore's conversions too. A change of any one value always
// changes the digest. Only when some digests differ are the log and the file
// read once more, side by side, and those records compared value by value
// after the restore's conversions (RestoredRow): a difference the restore
// would not keep (a line feed run the address clean-up shrinks) is none, and
// each real one is named with its row, column and both values.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adif/adif_record_writer.h"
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

    // Takes the values the writer took from the row it is writing.
    void expect(const adif::WrittenValues& values);

    // Reads the file at `path` back as a restore reads it and compares it
    // with the rows given to expect(). `reopen_log` gives the log's rows again
    // in the same order, for the records whose digests differ.
    VerifyResult check(const std::string& path, const std::function<std::unique_ptr<TableCursor>()>& reopen_log);

private:
    std::vector<std::uint64_t> digests_;
    std::string buf_, captured_;
};

}  // namespace qso
