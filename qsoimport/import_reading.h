// Reads the files of an import, one after the other, on a second thread,
// and hands their records over in batches through a bounded channel to the
// calling thread, which looks each one up and adds it to the log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qsoimport/field_tally.h"
#include "qsoimport/import_record.h"

namespace qso::importer {

enum class FileFormat { Adi, Adx };

// ADX when the text starts (after a UTF-8 byte order mark and white space)
// with "<?xml" or "<ADX" (any letter case); ADI otherwise.
FileFormat detect_format(std::string_view first_bytes);

class RecordConsumer {
public:
    virtual ~RecordConsumer() = default;
    // A record, prepared: a row to add, or one refused. Runs on the calling
    // thread, in file order.
    virtual void take(ImportRecord& record) = 0;
    // After the records of a batch were taken, before their storage is
    // used again for later records.
    virtual void end_batch() {}
};

struct ReadingResult {
    std::vector<std::uint64_t> records;  // record ends read, per file
    FieldTally fields;                   // the fields without a column
};

// Reads `paths` in order, preparing each record on a second thread (operator
// default `default_operator`) and handing it to `consumer` on this one. A
// file that ends inside a record gives a record refused as cut off. Throws
// what the reading throws (a file that cannot be opened or read, malformed
// XML, a length beyond reason) once the records before the failure have been
// taken, or what take() throws (the reading is then stopped).
ReadingResult read_files_in_background(const std::vector<std::string>& paths, std::string_view default_operator,
                                       RecordConsumer& consumer);

}  // namespace qso::importer
