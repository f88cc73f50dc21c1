// Reads ADIF records on a second thread while the calling thread stores
// them, so that parsing the file and writing the log overlap. The sink sees
// exactly what it would see reading on its own thread: every record, in file
// order, and a failure only after every record before it.
#pragma once

#include <cstddef>

#include "adif/adif_reader.h"
#include "adif/byte_source.h"

namespace qso {

// The most records handed across in one go (the first batches hold fewer).
// Batches of a few hundred records keep the threads' meetings rare while the
// memory in flight (a record's slots take about 1 KB) stays small enough not
// to cost a small file more page faults than the file has pages.
inline constexpr std::size_t kRecordsPerBatch = 256;

// A sink whose work on a record has two parts: prepare() needs nothing but the
// record and may run on the reading thread, overlapping the storing of earlier
// records; store_prepared() takes the record as prepare() left it. The two
// never share state, so they may run on different threads.
class StagedRecordSink : public adif::RecordSink {
public:
    virtual void prepare(adif::CapturedValues& values) = 0;
    virtual void store_prepared(adif::CapturedValues& values) = 0;

    // Both parts on the calling thread, for a reader that feeds the sink
    // directly.
    void store_record(adif::CapturedValues& values) override {
        prepare(values);
        store_prepared(values);
    }
};

// Reads `source` to its end, preparing each record on a second thread and
// storing it on the calling thread, and returns what the reader counted.
// Throws what the reader or prepare() throws (after the records before the
// failure have been stored) or what store_prepared() throws (the reading is
// then stopped).
adif::ReaderStats read_records_in_background(adif::ByteSource& source, StagedRecordSink& sink);

}  // namespace qso
