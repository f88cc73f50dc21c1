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
inline constexpr std::size_t kRecordsPerBatch = 1024;

// Reads `source` to its end, calling `sink` on the calling thread for each
// record, and returns what the reader counted. Throws what the reader throws
// (after the records before the failure have been stored) or what the sink
// throws (the reading is then stopped).
ReaderStats read_records_in_background(ByteSource& source, RecordSink& sink);

}  // namespace qso
