#include "adif/adi_writer.h"

#include <algorithm>
#include <charconv>

#include "adif/enumerations.h"

namespace qso::adif {

namespace {

void append_field(std::string_view name, std::string_view value, std::string& out) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value.size()).ptr;
    const auto length = static_cast<std::size_t>(end - digits);
    // One growth of the text per field, then plain copies.
    const std::size_t at = out.size();
    out.resize(at + name.size() + length + value.size() + 3);
    char* p = out.data() + at;
    *p++ = '<';
    p = std::copy(name.begin(), name.end(), p);
    *p++ = ':';
    p = std::copy(digits, end, p);
    *p++ = '>';
    std::copy(value.begin(), value.end(), p);
}

}  // namespace

void append_adi_header(const ExportHeader& header, std::string& out) {
    out += "ADIF export of a qsotools contact log, written by qsoexport ";
    out += header.program_version;
    out += "\r\n";
    append_field("ADIF_VER", kAdifVersion, out);
    out += "\r\n";
    append_field("PROGRAMID", kProgramId, out);
    out += "\r\n";
    append_field("PROGRAMVERSION", header.program_version, out);
    out += "\r\n";
    append_field("CREATED_TIMESTAMP", header.created_timestamp, out);
    out += "\r\n<EOH>\r\n";
}

void append_adi_record(const ExportRecord& record, std::string& out) {
    for (const OutField& f : record) append_field(f.tag, f.value, out);
    out += "<EOR>\r\n";
}

}  // namespace qso::adif
