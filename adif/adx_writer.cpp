/*
 * Builds ADX output as XML text: a header, then records, then the closing tags, appended in that
 * order by the caller. A record is written through a raw pointer into a string first grown to an
 * upper bound: `field_bound` sums the worst case per field, `put_field` writes, and the string is
 * cut back to the real end. `adx_record_bound` and `write_adx_record` split the same steps for
 * callers with their own buffer. Values pass through `put_escaped`, which tests eight bytes at a
 * time and only walks byte by byte when something may need escaping.
 */
#include "adif/adx_writer.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "adif/byte_words.h"
#include "adif/enumerations.h"

namespace qso::adif {

namespace {

constexpr std::string_view kRecordStart = "<RECORD>";
constexpr std::string_view kRecordEnd = "</RECORD>\r\n";
constexpr std::string_view kAppStart = "<APP PROGRAMID=\"QSOTOOLS\" FIELDNAME=\"";
constexpr std::string_view kAppType = "\" TYPE=\"";
constexpr std::string_view kAppEnd = "</APP>";
// Compilation fails unless the PROGRAMID in every APP element is the same `kProgramId` the header
// writes.
static_assert(kAppStart.find(kProgramId) != std::string_view::npos);

// What each byte becomes in an element's text: itself (empty), or its
// entity or character reference.
constexpr std::array<std::string_view, 256> kEscapes = [] {
    // Every other entry stays an empty view, which `put_escaping` reads as "copy the byte as is".
    // The longest entry, "&quot;", is what `kXmlEscapeGrowth` allows for.
    std::array<std::string_view, 256> e{};
    e['&'] = "&amp;";
    e['<'] = "&lt;";
    e['>'] = "&gt;";
    e['"'] = "&quot;";
    e['\r'] = "&#13;";
    e['\n'] = "&#10;";
    return e;
}();

using words::put;

// Non-zero when some byte of `w` may need escaping: &, <, >, " or a control
// character (CR and LF among them).
constexpr std::uint64_t may_need_escaping(std::uint64_t w) {
    using namespace words;
    // '<' and '>' are the bytes b with b | 2 == '>'; '"' and '&' those with
    // b | 4 == '&'.
    return any_below(w, 0x20) | any_equal(w | repeated(2), '>') | any_equal(w | repeated(4), '&');
}

// write_xml_escaped for a text that may need it: kept out of line, so that
// the usual case stays small enough to go inline.
[[gnu::noinline]] char* put_escaping(std::string_view text, char* out) {
    for (const char ch : text) {
        // The cast to unsigned char makes bytes above 0x7F index 128 to 255 rather than a negative
        // slot.
        const std::string_view e = kEscapes[static_cast<unsigned char>(ch)];
        if (e.empty()) {
            *out++ = ch;
        } else {
            out = put(out, e);
        }
    }
    return out;
}

// The fill 'A' pads texts shorter than eight bytes and is none of the tested bytes, so padding
// alone never takes the slow path.
inline char* put_escaped(std::string_view text, char* out) {
    // Most values hold nothing to escape.
    if (!words::any_word(text, 'A', may_need_escaping)) return put(out, text);
    // A tab or other control byte also lands here, but `kEscapes` leaves it unchanged, so the
    // output matches the fast copy.
    return put_escaping(text, out);
}

std::string_view app_type(const FieldView& f) {
    if (f.ascii) return f.several_lines ? "M" : "S";
    return f.several_lines ? "G" : "I";
}

// At most the bytes of one field.
std::size_t field_bound(const FieldView& f) {
    // APP markup: the full tag (only the part after `kAppPrefix` is written, so this overcounts),
    // plus 3 bytes for the type letter, '"' and '>'. Plain markup: "<", ">", "</", ">" make 5
    // bytes around two names. With a 4-byte tag, a 9-byte intl tag and a 5-byte value: 2*9+5 + 6*5
    // = 53.
    const std::size_t markup = f.app ? kAppStart.size() + f.tag.size() + kAppType.size() + 3 + kAppEnd.size()
                                     : 2 * std::max(f.tag.size(), f.intl_tag.size()) + 5;
    return markup + kXmlEscapeGrowth * f.value.size();
}

char* put_field(const FieldView& f, char* out) {
    if (f.app) {
        out = put(out, kAppStart);
        // `substr` throws if the tag is shorter than `kAppPrefix`, so APP tags must start with it.
        out = put(out, f.tag.substr(kAppPrefix.size()));
        out = put(out, kAppType);
        out = put(out, app_type(f));
        *out++ = '"';
        *out++ = '>';
        out = put_escaped(f.value, out);
        return put(out, kAppEnd);
    }
    // A non-ASCII value is written under the intl tag only, never the plain one.
    const std::string_view name = f.ascii ? f.tag : f.intl_tag;
    *out++ = '<';
    out = put(out, name);
    *out++ = '>';
    out = put_escaped(f.value, out);
    *out++ = '<';
    *out++ = '/';
    out = put(out, name);
    *out++ = '>';
    return out;
}

// Lets the string path share `field_bound` and `put_field` with the span path.
FieldView view_of(const OutField& f) {
    return FieldView{f.tag, f.intl_tag, f.value, f.app, f.several_lines, f.ascii};
}

// Used only for the header, growing the string piece by piece rather than by a computed bound.
void append_element(std::string_view name, std::string_view value, std::string& out) {
    out += '<';
    out += name;
    out += '>';
    append_xml_escaped(value, out);
    out += "</";
    out += name;
    out += '>';
}

}  // namespace

char* write_xml_escaped(std::string_view text, char* out) { return put_escaped(text, out); }

void append_xml_escaped(std::string_view text, std::string& out) {
    const std::size_t at = out.size();
    // Grows by the worst case first: "a&b" adds 18 bytes, gets "a&amp;b" (7) written, then is cut
    // back to 7.
    out.resize(at + kXmlEscapeGrowth * text.size());
    char* const end = write_xml_escaped(text, out.data() + at);
    out.resize(static_cast<std::size_t>(end - out.data()));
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
    std::size_t bound = kRecordStart.size() + kRecordEnd.size();
    // Every field is measured before the single resize, so `out.data()` stays valid for all the
    // writes below.
    for (const OutField& f : record) bound += field_bound(view_of(f));
    const std::size_t at = out.size();
    out.resize(at + bound);
    char* p = put(out.data() + at, kRecordStart);
    for (const OutField& f : record) p = put_field(view_of(f), p);
    p = put(p, kRecordEnd);
    // The pointer difference is the true length; the unused tail of the bound is dropped.
    out.resize(static_cast<std::size_t>(p - out.data()));
}

std::size_t adx_record_bound(std::span<const FieldView> fields) {
    std::size_t bound = kRecordStart.size() + kRecordEnd.size();
    for (const FieldView& f : fields) bound += field_bound(f);
    return bound;
}

// `out` must have at least `adx_record_bound(fields)` bytes of room; nothing here checks it.
char* write_adx_record(std::span<const FieldView> fields, char* out) {
    out = put(out, kRecordStart);
    for (const FieldView& f : fields) out = put_field(f, out);
    return put(out, kRecordEnd);
}

// Call only after the header and every record.
void append_adx_end(std::string& out) { out += "</RECORDS>\r\n</ADX>\r\n"; }

}  // namespace qso::adif
