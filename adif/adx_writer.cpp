#include "adif/adx_writer.h"

#include "adif/enumerations.h"

namespace qso::adif {

namespace {

void append_element(std::string_view name, std::string_view value, std::string& out) {
    out += '<';
    out += name;
    out += '>';
    append_xml_escaped(value, out);
    out += "</";
    out += name;
    out += '>';
}

std::string_view app_type(const OutField& f) {
    if (f.ascii) return f.several_lines ? "M" : "S";
    return f.several_lines ? "G" : "I";
}

}  // namespace

void append_xml_escaped(std::string_view text, std::string& out) {
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\r': out += "&#13;"; break;
        case '\n': out += "&#10;"; break;
        default: out += c;
        }
    }
}

void append_adx_header(const ExportHeader& header, std::string& out) {
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ADX>\r\n<HEADER>\r\n";
    append_element("ADIF_VER", kAdifVersion, out);
    out += "\r\n";
    append_element("PROGRAMID", kProgramId, out);
    out += "\r\n";
    append_element("PROGRAMVERSION", header.program_version, out);
    out += "\r\n";
    append_element("CREATED_TIMESTAMP", header.created_timestamp, out);
    out += "\r\n</HEADER>\r\n<RECORDS>\r\n";
}

void append_adx_record(const ExportRecord& record, std::string& out) {
    out += "<RECORD>";
    for (const OutField& f : record) {
        if (f.app) {
            out += "<APP PROGRAMID=\"";
            out += kProgramId;
            out += "\" FIELDNAME=\"";
            out += f.tag.substr(kAppPrefix.size());
            out += "\" TYPE=\"";
            out += app_type(f);
            out += "\">";
            append_xml_escaped(f.value, out);
            out += "</APP>";
        } else {
            append_element(f.ascii ? f.tag : f.intl_tag, f.value, out);
        }
    }
    out += "</RECORD>\r\n";
}

void append_adx_end(std::string& out) { out += "</RECORDS>\r\n</ADX>\r\n"; }

}  // namespace qso::adif
