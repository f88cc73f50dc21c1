#include "tests/qsoexport/export_readback.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <memory>
#include <random>

#include "adif/standard_fields.h"
#include "log/table_cursor.h"
#include "tests/support/contact_log.h"

namespace qso::test {

ReadBack frame_adi(const std::string& bytes, std::string& error) {
    ReadBack out;
    std::size_t pos = bytes.find("\r\n");
    if (pos == std::string::npos || bytes.find('<') < pos) {
        error = "no line of text before the header fields";
        return out;
    }
    pos += 2;
    FieldList fields;
    bool in_header = true;
    while (pos < bytes.size()) {
        if (bytes[pos] != '<') {
            error = "byte " + std::to_string(pos) + " is not the '<' of a field";
            return out;
        }
        const std::size_t close = bytes.find('>', pos);
        if (close == std::string::npos) {
            error = "tag at " + std::to_string(pos) + " not closed";
            return out;
        }
        const std::string tag = bytes.substr(pos + 1, close - pos - 1);
        const std::string shown = bytes.substr(pos, close + 1 - pos);  // "<tag>"
        pos = close + 1;
        if (tag == "EOH" || tag == "EOR") {
            if (bytes.compare(pos, 2, "\r\n") != 0) {
                error = shown + " not followed by CR LF at " + std::to_string(pos);
                return out;
            }
            pos += 2;
            if ((tag == "EOH") != in_header) {
                error = shown + " out of place at " + std::to_string(pos);
                return out;
            }
            if (in_header) out.header = std::move(fields);
            else out.records.push_back(std::move(fields));
            fields.clear();
            in_header = false;
            continue;
        }
        const std::size_t colon = tag.find(':');
        const std::string digits = colon == std::string::npos ? "" : tag.substr(colon + 1);
        if (colon == 0 || digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
            (digits.size() > 1 && digits[0] == '0')) {
            error = shown + " is not NAME:length";
            return out;
        }
        const std::size_t n = std::stoul(digits);
        if (n == 0 || pos + n > bytes.size()) {
            error = shown + ": its value is empty or runs past the end";
            return out;
        }
        fields.emplace_back(tag.substr(0, colon), bytes.substr(pos, n));
        pos += n;
        if (in_header) {
            if (bytes.compare(pos, 2, "\r\n") != 0) {
                error = shown + " of the header is not on a line of its own";
                return out;
            }
            pos += 2;
        }
    }
    if (in_header || !fields.empty()) error = "the file ends inside " + std::string(in_header ? "the header" : "a record");
    return out;
}

namespace {

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

std::string name_of(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }

std::string text_of(const xmlNode* n) {
    std::string text;
    for (const xmlNode* c = n->children; c; c = c->next) {
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
            text += reinterpret_cast<const char*>(c->content);
        else if (c->type != XML_COMMENT_NODE) return "(not only text)";
    }
    return text;
}

std::string attribute(const xmlNode* n, const char* name) {
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    if (v == nullptr) return "(missing)";
    std::string s = reinterpret_cast<const char*>(v);
    xmlFree(v);
    return s;
}

FieldList fields_of(const xmlNode* parent) {
    FieldList out;
    for (const xmlNode* f = parent->children; f; f = f->next) {
        if (f->type != XML_ELEMENT_NODE) continue;
        std::string name = name_of(f);
        if (name == "APP") {
            name += ':';
            name += attribute(f, "FIELDNAME");
            name += ':';
            name += attribute(f, "TYPE");
            if (attribute(f, "PROGRAMID") != "QSOTOOLS") name += ":(other PROGRAMID)";
        }
        out.emplace_back(std::move(name), text_of(f));
    }
    return out;
}

}  // namespace

ReadBack read_adx(const std::string& bytes, std::string& error) {
    ReadBack out;
    std::unique_ptr<xmlDoc, DocFree> doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "export.adx",
                                                       "UTF-8", XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) {
        const xmlError* e = xmlGetLastError();
        error = std::string("not well-formed XML: ") + (e && e->message ? e->message : "?");
        return out;
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (root == nullptr || name_of(root) != "ADX") {
        error = "the root is not ADX";
        return out;
    }
    bool header = false, records = false;
    for (const xmlNode* n = root->children; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        if (name_of(n) == "HEADER" && !header && !records) {
            header = true;
            out.header = fields_of(n);
        } else if (name_of(n) == "RECORDS" && header && !records) {
            records = true;
            for (const xmlNode* r = n->children; r; r = r->next) {
                if (r->type != XML_ELEMENT_NODE) continue;
                if (name_of(r) != "RECORD") {
                    error = "RECORDS holds a " + name_of(r);
                    return out;
                }
                out.records.push_back(fields_of(r));
            }
        } else {
            error = "ADX holds an unexpected " + name_of(n);
            return out;
        }
    }
    if (!header || !records) error = "HEADER or RECORDS missing";
    return out;
}

std::vector<FieldList> expected_records(const std::string& table_path, bool adx) {
    std::vector<FieldList> out;
    std::unique_ptr<TableCursor> cursor = open_table_cursor(table_path);
    adif::ExportRecord record;
    adif::ExportTally tally;
    while (cursor->next()) {
        adif::build_export_record(*cursor, adx ? adif::FileForm::Adx : adif::FileForm::Adi, record, tally);
        FieldList fields;
        for (const adif::OutField& f : record) {
            std::string name;
            if (!adx) {
                name = f.tag;
            } else if (f.app) {
                name = "APP:" + std::string(f.tag.substr(adif::kAppPrefix.size())) + ":" +
                       (f.ascii ? (f.several_lines ? "M" : "S") : (f.several_lines ? "G" : "I"));
            } else {
                name = f.ascii ? f.tag : f.intl_tag;
            }
            fields.emplace_back(std::move(name), f.value);
        }
        out.push_back(std::move(fields));
    }
    return out;
}

std::vector<ContactRow> hostile_rows(int random_rows) {
    std::vector<ContactRow> rows;
    const ContactRow base = make_row({{Column::Date, "2024/05/01"}, {Column::Time, "12:00:00"},
                                      {Column::Callsign, "W1AW"}, {Column::Band, "20m"}});
    const std::vector<std::string> tag_like{"<EOR>", "<eoh>", "<CALL:4>W1AW", "a<b>c", "<APP_QSOTOOLS_NET:3>abc",
                                            "</RECORD>", "]]>", "&amp;", "<NAME:99>", "<eor>x<eor>"};
    const std::vector<std::string> breaks{"a\r\nb", "a\nb", "a\rb", "a\r\r\nb", "\r\n", "a\n\nb", "\r\r\r\n\n"};
    for (int c = 0; c < kColumnCount; ++c) {
        const auto col = static_cast<std::size_t>(c);
        for (int b = 0; b < 256; ++b) {
            const char ch = static_cast<char>(b);
            for (const std::string& v : {std::string(1, ch), std::string{'x', ch, 'y'}}) {
                ContactRow r = base;
                r.values[col] = v;
                rows.push_back(r);
            }
        }
        for (const auto* list : {&tag_like, &breaks}) {
            for (const std::string& v : *list) {
                ContactRow r = base;
                r.values[col] = v;
                rows.push_back(r);
            }
        }
    }
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> byte(0, 255), len(0, 40), rare(0, 99);
    for (int i = 0; i < random_rows; ++i) {
        ContactRow r;
        for (std::string& v : r.values) {
            const int n = rare(random) == 0 ? 3000 : len(random);
            for (int k = 0; k < n; ++k) v += static_cast<char>(byte(random));
        }
        rows.push_back(r);
    }
    return rows;
}

namespace {

void append_json_string(const std::string& s, std::string& out) {
    out += '"';
    for (char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else {
            out += c;
        }
    }
    out += '"';
}

void append_fields(const FieldList& fields, std::string& out) {
    out += '[';
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out += ',';
        out += '[';
        append_json_string(fields[i].first, out);
        out += ',';
        append_json_string(fields[i].second, out);
        out += ']';
    }
    out += ']';
}

}  // namespace

std::string expected_json(const FieldList& header, const std::vector<FieldList>& records) {
    std::string out = "{\"header\":";
    append_fields(header, out);
    out += ",\"records\":[";
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i) out += ",\n";
        append_fields(records[i], out);
    }
    out += "]}\n";
    return out;
}

}  // namespace qso::test
