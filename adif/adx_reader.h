// The ADX reader: reads an ADIF file in its XML form (ADX) with a real XML
// parser (expat) and hands each RECORD to a sink, as the ADI reader does.
//
// <ADX><HEADER>...</HEADER><RECORDS><RECORD><CALL>...</CALL>...</RECORD>
// ...</RECORDS></ADX>; element and attribute names in any letter case.
// - A field element whose name the ADI reader knows (field_name_table.h)
//   fills the same slot, with the same submode and application marks; its
//   declared length is the byte length of the value.
// - X_INTL (NAME_INTL, QTH_INTL, COMMENT_INTL, ...) fills the slot of X
//   when X names one, and then wins over every other field of that slot in
//   the record, before or after it.
// - <APP PROGRAMID="P" FIELDNAME="F"> is the field APP_P_F (upper-cased):
//   a slot when it is one of ours (APP_QSOTOOLS_...), else other_field().
// - <USERDEF FIELDNAME="F"> and every other element of a record go to
//   other_field() under F or the element's name as written.
// - The HEADER, and anything outside ADX/RECORDS/RECORD, are not read.
// - Values are the UTF-8 text XML gives (entities and CDATA decoded). XML
//   turns every line end written in the file (CR LF, CR, LF) into LF; the
//   reader writes each LF that does not follow a CR as CR LF, the line
//   break the log and the ADI files use. A CR written as "&#13;" stays a
//   CR, so "&#13;&#10;" (how our export writes a line break) is CR LF.
// - A DOCTYPE is refused: no entity of a DTD is ever expanded, and nothing
//   outside the bytes of the source is read.
// - The source is fed to the parser in blocks of 256 KiB, each filled before
//   it is parsed, so how the source hands out its bytes changes nothing;
//   what stays in memory is the parser's buffer and the value being read.
// A file that is not well-formed XML, has a DOCTYPE, or whose root element
// is not ADX ends the reading with AdxFormatError naming the line and
// column. Records ended before that place have been handed to the sink
// already (a caller that must take all or nothing stores them in one
// transaction).
#pragma once

#include <memory>
#include <string>

#include "adif/byte_source.h"
#include "adif/captured_values.h"
#include "adif/record_sink.h"

namespace qso::adif {

class AdxReader {
public:
    // `display_name` names the file in error messages (its path, say).
    AdxReader(ByteSource& source, RecordSink& sink, std::string display_name = "ADX file");
    AdxReader(const AdxReader&) = delete;
    AdxReader& operator=(const AdxReader&) = delete;
    ~AdxReader();

    // Reads to the end of the source. Throws AdxFormatError
    // ("NAME: line L, column C: reason", the column counted from 1) when the
    // file is not ADX or not well-formed, and passes on what the source or
    // the sink throws.
    void read_all();
    // bytes: taken from the source; records: handed to the sink. A cut-off
    // file is an error here, so unfinished_fields stays 0, and
    // read_again_as_records false.
    const ReaderStats& stats() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qso::adif
