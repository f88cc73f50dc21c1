// The ADIF reader of qsoreplay: reads a backup file (or another logger's ADIF
// file) and hands each complete record's known values to a sink.
//
// The work is shared by small pieces, each in a file of its own:
// - lookahead_buffer.h: the bytes of the source, in blocks, with a bounded
//   look ahead;
// - adif_scanner.h: the phases of the reading (header, between fields, tag,
//   value) and the record ends;
// - tag_scan.h, field_name_table.h: what a tag is and which column it names;
// - length_repair.h, utf8.h: where a value ends when its declared length
//   cannot be taken as it stands.
#pragma once

#include <memory>

#include "adif/byte_source.h"
#include "adif/captured_values.h"
#include "adif/record_sink.h"

namespace qso {

namespace adif {
class AdifScanner;
}

class AdifReader {
public:
    AdifReader(ByteSource& source, RecordSink& sink);
    AdifReader(const AdifReader&) = delete;
    AdifReader& operator=(const AdifReader&) = delete;
    ~AdifReader();

    // Reads to the end of the source. Throws EConvertError for a declared
    // length above 2147483647 (at the first byte tested against it), and
    // passes on what the source or the sink throws.
    void read_all();
    const ReaderStats& stats() const;

private:
    std::unique_ptr<adif::AdifScanner> scanner_;
};

}  // namespace qso
