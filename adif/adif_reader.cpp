#include "adif/adif_reader.h"

#include "adif/adif_scanner.h"

namespace qso {

AdifReader::AdifReader(ByteSource& source, RecordSink& sink)
    : scanner_(std::make_unique<adif::AdifScanner>(source, sink)) {}

AdifReader::~AdifReader() = default;

void AdifReader::read_all() { scanner_->read_all(); }

const ReaderStats& AdifReader::stats() const { return scanner_->stats(); }

}  // namespace qso
