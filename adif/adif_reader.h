// The ADIF reader of qsoreplay: reads a backup file (or another logger's ADIF
// file) and hands each complete record's known values to a sink.
//
// The reader is a pipeline it owns: byte source -> tag lexer -> value
// assembler -> record sink. The work is shared by small pieces, each in a
// file of its own:
// - lookahead_buffer.h: the bytes of the source, in blocks, with a bounded
//   look ahead;
// - tag_lexer.h: the phases of the reading (header, between fields, tag,
//   value): which field each tag opens, the value bytes, the record ends;
// - value_assembler.h: the values in their slots, their declared lengths
//   and the repairs of lengths that cannot be taken as they stand, the
//   records handed to the sink, the counts;
// - tag_scan.h, field_name_table.h: what a tag is and which column it names;
// - length_repair.h, utf8.h: where a value ends when its declared length
//   cannot be taken as it stands.
#pragma once

#include <cstdint>
#include <memory>

#include "adif/byte_source.h"
#include "adif/captured_values.h"
#include "adif/record_sink.h"

namespace qso::adif {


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
    // Bytes the reading has looked at or moved so far, beyond taking each
    // byte from the source: within a small multiple of the input's size
    // whatever it holds.
    std::uint64_t bytes_examined() const;

private:
    struct Pipeline;
    std::unique_ptr<Pipeline> pipeline_;
};

}  // namespace qso::adif
