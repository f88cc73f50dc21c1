// Reads ADIF records on a second thread while the calling thread stores
// them, so that parsing the file and writing the log overlap. The sink sees
// exactly what it would see reading on its own thread: every record, in file
// order, and a failure only after every record before it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "adif/adif_reader.h"
#include "adif/byte_source.h"

namespace qso {

// The most records handed across in one go (the first batches hold fewer).
// Batches of a few hundred records keep the threads' meetings rare while the
// memory in flight stays small.
inline constexpr std::size_t kRecordsPerBatch = 256;

// A sink whose work on a record has two parts: prepare() needs nothing but the
// record and may run on the reading thread, overlapping the storing of earlier
// records; it turns the record into bytes, which store_prepared() then takes.
// The two never share state, so they may run on different threads. Only the
// bytes cross: the record itself stays with the reader, which reuses it.
class StagedRecordSink : public adif::RecordSink {
public:
    // Appends what storing the record needs to `out` (nothing at all is one
    // answer too).
    virtual void prepare(adif::CapturedValues& values, std::string& out) = 0;
    // Takes the bytes prepare() appended for one record.
    virtual void store_prepared(std::string_view prepared) = 0;

    // Both parts on the calling thread, for a reader that feeds the sink
    // directly.
    void store_record(adif::CapturedValues& values) override {
        prepared_.clear();
        prepare(values, prepared_);
        store_prepared(prepared_);
    }

private:
    std::string prepared_;
};

// Reads `source` to its end, preparing each record on a second thread and
// storing it on the calling thread, and returns what the reader counted.
// Throws what the reader or prepare() throws (after the records before the
// failure have been stored) or what store_prepared() throws (the reading is
// then stopped).
adif::ReaderStats read_records_in_background(adif::ByteSource& source, StagedRecordSink& sink);

}  // namespace qso
