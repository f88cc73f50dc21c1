// What the ADIF reader hands over: each complete record's known values to a
// sink, and a few counts about the reading.
#pragma once

#include <cstdint>
#include <string_view>

#include "adif/captured_values.h"

namespace qso::adif {

class RecordSink {
public:
    virtual ~RecordSink() = default;
    // Called at the ">" of each end-of-record tag. The reader empties `values`
    // once this returns; an exception thrown here ends the reading.
    virtual void store_record(CapturedValues& values) = 0;
    // A field of the record being read that has no slot: its name as the
    // file writes it (an ADX application field as APP_<PROGRAMID>_<NAME>)
    // and its value, valid during the call only. Called before the record's
    // store_record(); a sink that keeps only the slots ignores it. This
    // default marks the sink as one that ignores them, so that a reader can
    // spare itself collecting them: an override must not call it.
    virtual void other_field(std::string_view name, std::string_view value) {
        (void)name;
        (void)value;
        ignores_other_fields_ = true;
    }
    // Whether other_field() has been called and is this default.
    bool ignores_other_fields() const { return ignores_other_fields_; }

private:
    bool ignores_other_fields_ = false;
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

}  // namespace qso::adif
