#include "adif/adif_reader.h"

#include "adif/tag_lexer.h"
#include "adif/value_assembler.h"

namespace qso::adif {

// The lexer hands what it finds to the assembler, which hands records to
// the sink: declared in that order, the assembler outlives the lexer.
struct AdifReader::Pipeline {
    Pipeline(ByteSource& source, RecordSink& sink) : values(sink), lexer(source, values) {}
    ValueAssembler values;
    TagLexer lexer;
};

AdifReader::AdifReader(ByteSource& source, RecordSink& sink)
    : pipeline_(std::make_unique<Pipeline>(source, sink)) {}

AdifReader::~AdifReader() = default;

void AdifReader::read_all() { pipeline_->lexer.read_all(); }

const ReaderStats& AdifReader::stats() const { return pipeline_->values.stats(); }

std::uint64_t AdifReader::bytes_examined() const { return pipeline_->lexer.examined() + pipeline_->values.looked_ahead(); }

}  // namespace qso::adif
