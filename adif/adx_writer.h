// The ADX form of an export (XML, UTF-8): the HEADER with the fields of the
// ADI header, then RECORDS with one RECORD element per contact and one
// element per field.
// - A non-ASCII value goes into the field's _INTL twin (NAME_INTL, ...)
//   alone; the plain field is written only for ASCII text.
// - An application field is <APP PROGRAMID="QSOTOOLS" FIELDNAME="..."
//   TYPE="...">, its type S (String), M (MultilineString), I (IntlString)
//   or G (IntlMultilineString) by its text.
// - &, <, >, " are escaped; CR and LF inside a value are written as
//   character references, so that an XML reader gives back CR LF and not
//   the single LF it makes of a literal line end. Control characters never
//   reach here (see clean_value).
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "adif/export_header.h"
#include "adif/standard_fields.h"

namespace qso::adif {

// The XML declaration, "<ADX>", the HEADER and "<RECORDS>".
void append_adx_header(const ExportHeader& header, std::string& out);
void append_adx_record(const ExportRecord& record, std::string& out);
// "</RECORDS>" and "</ADX>".
void append_adx_end(std::string& out);

// `text` with &, <, >, " escaped and CR, LF as character references.
void append_xml_escaped(std::string_view text, std::string& out);

// The most bytes one byte of text takes escaped ("&quot;").
inline constexpr std::size_t kXmlEscapeGrowth = 6;
// The same escaping written at `out`, which has room for kXmlEscapeGrowth
// bytes per byte of `text`; returns the end of what was written.
char* write_xml_escaped(std::string_view text, char* out);

// The record of append_adx_record from views (build_export_fields): at
// most how many bytes it takes, and the record written at `out`, which has
// room for that many; returns the end of what was written.
std::size_t adx_record_bound(std::span<const FieldView> fields);
char* write_adx_record(std::span<const FieldView> fields, char* out);

}  // namespace qso::adif
