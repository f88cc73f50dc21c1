// What the ADIF reader hands over: each complete record's known values to a
// sink, and a few counts about the reading.
#pragma once

#include <cstdint>

#include "adif/captured_values.h"

namespace qso {

class RecordSink {
public:
    virtual ~RecordSink() = default;
    // Called at the ">" of each end-of-record tag. The reader empties `values`
    // once this returns; an exception thrown here ends the reading.
    virtual void store_record(CapturedValues& values) = 0;
};

struct ReaderStats {
    std::uint64_t bytes = 0;    // bytes taken from the source in the last reading of it
    std::uint64_t records = 0;  // record ends handed to the sink
    // Fields begun after the last record end when the input ended: a record
    // cut off by the end of the file (0 when it ends between records).
    std::uint64_t unfinished_fields = 0;
    // The file did not start with "<" and never ended its header, or its
    // header held a record end after a tag with a length, so it was read
    // again from its start as records.
    bool read_again_as_records = false;
};

}  // namespace qso
