/*
 * Writes ADI text by computing each field's exact byte count first and then filling it in place.
 * field_size counts the bytes and put_field writes them through a raw pointer. append_field grows
 * a string by that count and then fills it, which is how the header and string records are built.
 * The span pair lets a caller size a record with adi_record_size, then write it with
 * write_adi_record into that room.
 */
#include "adif/adi_writer.h"

#include "adif/byte_words.h"
#include "adif/enumerations.h"

namespace qso::adif {

namespace {

constexpr std::string_view kRecordEnd = "<EOR>\r\n";

using words::decimal_digits;
using words::put;
using words::put_decimal;

std::size_t field_size(std::string_view name, std::string_view value) {
    // The 3 counts "<", ":" and ">": name "CALL" with value "W1AW" gives 4 + 1 + 4 + 3 = 12 bytes,
    // "<CALL:4>W1AW".
    return name.size() + decimal_digits(value.size()) + value.size() + 3;
}

char* put_field(std::string_view name, std::string_view value, char* out) {
    *out++ = '<';
    out = put(out, name);
    *out++ = ':';
    out = put_decimal(out, value.size(), decimal_digits(value.size()));
    *out++ = '>';
    return put(out, value);
}

void append_field(std::string_view name, std::string_view value, std::string& out) {
    const std::size_t at = out.size();
    // The string grows by exactly what put_field writes, so the field is written straight into its
    // bytes.
    out.resize(at + field_size(name, value));
    put_field(name, value, out.data() + at);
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
    out += kRecordEnd;
}

std::size_t adi_record_size(std::span<const FieldView> fields) {
    // The size must match write_adi_record's output byte for byte, the record end included once.
    std::size_t size = kRecordEnd.size();
    for (const FieldView& f : fields) size += field_size(f.tag, f.value);
    return size;
}

char* write_adi_record(std::span<const FieldView> fields, char* out) {
    for (const FieldView& f : fields) out = put_field(f.tag, f.value, out);
    return put(out, kRecordEnd);
}

}  // namespace qso::adif
