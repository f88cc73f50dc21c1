// The ADI form of an export: a header, then one record per line, each field
// "<NAME:n>value" with n the number of bytes of the value, then "<EOR>" and
// CR LF. Values are UTF-8 as build_export_record made them; an application
// field is written under its full name (APP_QSOTOOLS_...).
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "adif/export_header.h"
#include "adif/standard_fields.h"

namespace qso::adif {

// Appends the header: a line of free text naming the program, then
// ADIF_VER, PROGRAMID, PROGRAMVERSION and CREATED_TIMESTAMP, one a line,
// and "<EOH>" with CR LF.
void append_adi_header(const ExportHeader& header, std::string& out);

// Appends one record (a record without fields still gives "<EOR>").
void append_adi_record(const ExportRecord& record, std::string& out);

// The same record from views (build_export_fields): its size in bytes, and
// the record written at `out`, which has room for that many; returns the
// end of what was written.
std::size_t adi_record_size(std::span<const FieldView> fields);
char* write_adi_record(std::span<const FieldView> fields, char* out);

}  // namespace qso::adif
