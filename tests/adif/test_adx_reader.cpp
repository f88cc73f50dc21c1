// The ADX reader as tables: XML in, the records handed to the sink out (each
// slot, the submode, the application marks and the fields without a slot),
// or the error with its line. Every case is read in one piece and again
// through sources that hand out 1, 2, 7 and 1 to 7 bytes per call. Then the
// real export of a log read back against the ADI reader, and random hostile
// values through the ADX writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "adif/adif_reader.h"
#include "adif/field_table.h"
#include "adif/adx_reader.h"
#include "adif/adx_writer.h"
#include "adif/byte_source.h"
#include "adif/standard_fields.h"
#include "common/errors.h"
#include "qsoexport/export_run.h"
#include "qsoexport/export_target.h"
#include "tests/support/contact_log.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trickle_source.h"

using namespace std::string_literals;

namespace qso {
namespace {

// A record as a map: each non-empty slot under the backup's tag ("call"),
// "submode", "app" (the columns marked as read from an application field,
// by tag, comma-separated) and "+NAME" for each field without a slot.
using Rec = std::map<std::string, std::string>;

// Turns each record the reader delivers into a Rec. other_field calls for a record come before its
// store_record, so their "+NAME" entries wait in pending. store_record then adds the slots, the
// submode and the app list, moves pending into records and starts a fresh pending for the next
// record.
class RecordingSink final : public adif::RecordSink {
public:
    void store_record(adif::CapturedValues& values) override {
        // The walk follows kFields order, so the "app" list comes out in that order and not in
        // file order. In the app-fields case, DATE, NET and ADDRESS are read in that order but
        // listed as "qso_date,address,net".
        for (const adif::Field& f : adif::kFields) {
            const std::string& v = values[f.column];
            const auto p = static_cast<std::size_t>(position(f.column));
            // The declared length of a value read from XML is its byte length.
            if (values.declared_length[p] != static_cast<std::int64_t>(v.size())) {
                length_mismatch = std::string(f.tag) + " holds " + std::to_string(v.size()) + " bytes, declared " +
                                  std::to_string(values.declared_length[p]);
            }
            // Empty slots are left out, so Rec{} means a record whose slots are all empty and that
            // has no extra fields.
            if (!v.empty()) pending[std::string(f.tag)] = v;
            if (values.is_from_app(f.column)) {
                std::string& app = pending["app"];
                if (!app.empty()) app += ',';
                app += f.tag;
            }
        }
        if (!values.submode.empty()) pending["submode"] = values.submode;
        // A moved-from map has no guaranteed contents, so clear() is what makes pending empty for
        // the next record's other_field calls.
        records.push_back(std::move(pending));
        pending.clear();
        // Keeps a full copy of the delivered values beside the simplified Rec.
        captured.push_back(values);
    }
    void other_field(std::string_view name, std::string_view value) override {
        // The "+" keeps these names apart from slot tags. A second field of the same name
        // overwrites the first within a record.
        pending[std::string("+").append(name)] = std::string(value);
    }
    std::vector<Rec> records;
    std::vector<adif::CapturedValues> captured;
    Rec pending;
    std::string length_mismatch;
};

// The defaulted == compares every member at once, so one EXPECT_EQ in read_every_way covers the
// records, the error text, both counters and the length check.
struct Outcome {
    std::vector<Rec> records;
    std::string error;  // the AdxFormatError's message
    std::uint64_t counted_records = 0;
    std::uint64_t counted_bytes = 0;
    std::string length_mismatch;
    bool operator==(const Outcome&) const = default;
};

// Declared ahead of PrintTo, which needs it before its definition further down.
std::string show(const std::vector<Rec>& records);

// Gives gtest a readable form of Outcome when an equality check fails.
void PrintTo(const Outcome& o, std::ostream* os) {
    *os << "records:\n" << show(o.records) << "error: " << o.error << "\nrecords counted: " << o.counted_records
        << ", bytes counted: " << o.counted_bytes << ", lengths: " << o.length_mismatch;
}

// Only AdxFormatError is caught; anything else thrown propagates to the test. The stats and
// records are read even after an error, so they show how far the reader got.
Outcome read_through(adif::ByteSource& source) {
    RecordingSink sink;
    adif::AdxReader reader(source, sink, "test.adx");
    Outcome out;
    try {
        reader.read_all();
    } catch (const AdxFormatError& e) {
        out.error = e.what();
    }
    out.records = sink.records;
    out.counted_records = reader.stats().records;
    out.counted_bytes = reader.stats().bytes;
    out.length_mismatch = sink.length_mismatch;
    return out;
}

// Hands out exactly `step` bytes per call (fewer only at the end).
class StepSource final : public adif::ByteSource {
public:
    // Holds only a view, so the bytes must outlive the source.
    StepSource(std::string_view bytes, std::size_t step) : rest_(bytes), step_(step) {}
    std::size_t read(char* buf, std::size_t capacity) override {
        // Returns 0 once every byte has been handed out, and never more than step or the caller's
        // capacity.
        const std::size_t n = std::min({capacity, rest_.size(), step_});
        std::copy_n(rest_.data(), n, buf);
        rest_.remove_prefix(n);
        return n;
    }
    // Reports that this source cannot go back to its start.
    bool rewind() override { return false; }

private:
    std::string_view rest_;
    std::size_t step_;
};

// The outcome read in one piece, after checking that every way of cutting
// the input into small reads gives the same. (Where an error ends the
// reading, how many bytes were taken by then depends on the reads.)
Outcome read_every_way(const std::string& input) {
    adif::MemoryByteSource whole(input);
    const Outcome once = read_through(whole);
    // When the one-piece read failed, only counted_bytes is copied over from it. Every other
    // member of a split read must still match exactly.
    const auto same = [&](Outcome got) {
        if (!once.error.empty()) got.counted_bytes = once.counted_bytes;
        return got;
    };
    // Three fixed read sizes, 1, 2 and 7 bytes. The 1-byte reads split every multi-byte character
    // and every tag.
    for (std::size_t step : {1u, 2u, 7u}) {
        StepSource small(input, step);
        EXPECT_EQ(same(read_through(small)), once) << "reads of " << step << " bytes";
    }
    test::TrickleSource trickle(input, false, 3);
    EXPECT_EQ(same(read_through(trickle)), once) << "reads of 1 to 7 bytes";
    // Differences are EXPECT failures, not fatal ones, so the caller's own checks on the one-piece
    // outcome still run.
    return once;
}

// One line per record. Keys appear in map order, not file order.
std::string show(const std::vector<Rec>& records) {
    std::string s;
    for (const Rec& r : records) {
        s += "{";
        for (const auto& [k, v] : r) s += k + "=[" + v + "] ";
        s += "}\n";
    }
    return s;
}

// Wraps record markup in an XML declaration, a header and a RECORDS element, every line ended by
// CR LF. adx("") is a valid file with no records.
std::string adx(const std::string& records) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<ADX>\r\n<HEADER>\r\n<ADIF_VER>3.1.6</ADIF_VER>\r\n"
           "<PROGRAMID>TEST</PROGRAMID>\r\n</HEADER>\r\n<RECORDS>\r\n" +
           records + "</RECORDS>\r\n</ADX>\r\n";
}

// ---- Files that read ----------------------------------------------------------

// ASCII and BMP text as UTF-16LE.
std::string utf16le(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        // Low byte first, then high byte, for each code unit. U+00E9 becomes "\xE9\x00". There is
        // no surrogate handling, so text must stay in the BMP.
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

struct Case {
    std::string name;
    std::string input;
    std::vector<Rec> records;
};

// Prints only the case name, so gtest names a failing case without dumping its input.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::vector<Case>& cases() {
    // Built once on first call and returned by reference. Rules the table fixes: a later plain
    // field replaces an earlier one, and an _INTL value wins over every plain name of its slot in
    // either order, but only within its record. Line ends in values come out as CR LF. Only RECORD
    // elements inside RECORDS give records, and element names match in any case.
    static const std::vector<Case> table = {
        // --- known fields
        {"known_fields_fill_their_slots",
         adx("<RECORD><QSO_DATE>20240101</QSO_DATE><TIME_ON>1200</TIME_ON><CALL>K1AB</CALL><FREQ>14.074</FREQ>"
             "<MODE>FT8</MODE><BAND>20m</BAND><DXCC>291</DXCC><RST_SENT>-10</RST_SENT><RST_RCVD>-12</RST_RCVD>"
             "<NAME>Hans</NAME><QTH>Berlin</QTH><CNTY>MA,Essex</CNTY><GRIDSQUARE>JO62</GRIDSQUARE>"
             "<STATE>MA</STATE><QSL_SENT>Y</QSL_SENT><QSL_RCVD>N</QSL_RCVD><COMMENT>tnx</COMMENT>"
             "<ADDRESS>Main St</ADDRESS><OPERATOR>W1AW</OPERATOR><QSL_VIA>bureau</QSL_VIA></RECORD>\r\n"),
         {Rec{{"qso_date", "20240101"}, {"time_on", "1200"}, {"call", "K1AB"}, {"freq", "14.074"},
              {"mode", "FT8"}, {"band", "20m"}, {"dxcc", "291"}, {"rst_sent", "-10"}, {"rst_rcvd", "-12"},
              {"name", "Hans"}, {"qth", "Berlin"}, {"cnty", "MA,Essex"}, {"gridsquare", "JO62"},
              {"state", "MA"}, {"qsl_sent", "Y"}, {"qsl_rcvd", "N"}, {"comment", "tnx"}, {"address", "Main St"},
              {"operator", "W1AW"}, {"qsl_via", "bureau"}}}},
        {"standard_names_of_an_export_and_the_submode",
         adx("<RECORD><CALL>K1AB</CALL><MODE>SSB</MODE><SUBMODE>USB</SUBMODE><NOTES>n</NOTES>"
             "<QSLMSG>tnx qso</QSLMSG></RECORD>"),
         {Rec{{"call", "K1AB"}, {"mode", "SSB"}, {"submode", "USB"}, {"comment", "n"},
              {"qsl_message", "tnx qso"}}}},
        {"the_backups_own_names_too", adx("<RECORD><NET>ECARS</NET><QSL_MESSAGE>hi</QSL_MESSAGE></RECORD>"),
         {Rec{{"net", "ECARS"}, {"qsl_message", "hi"}}}},
        {"the_same_field_twice_keeps_the_later",
         adx("<RECORD><CALL>K1AB</CALL><CALL>W1AW</CALL><COMMENT>a</COMMENT><NOTES>b</NOTES></RECORD>"),
         {Rec{{"call", "W1AW"}, {"comment", "b"}}}},
        {"attributes_of_a_field_are_ignored", adx("<RECORD><CALL TYPE=\"S\">K1AB</CALL></RECORD>"),
         {Rec{{"call", "K1AB"}}}},
        {"blanks_are_kept", adx("<RECORD><NAME>  Hans  Peter </NAME></RECORD>"), {Rec{{"name", "  Hans  Peter "}}}},
        {"an_empty_field_leaves_its_slot_empty", adx("<RECORD><CALL>K1AB</CALL><NAME></NAME><QTH/></RECORD>"),
         {Rec{{"call", "K1AB"}}}},

        // --- _INTL fields
        {"intl_after_plain_wins", adx("<RECORD><NAME>Jose</NAME><NAME_INTL>Jos\xC3\xA9</NAME_INTL></RECORD>"),
         {Rec{{"name", "Jos\xC3\xA9"}}}},
        {"intl_before_plain_wins", adx("<RECORD><NAME_INTL>Jos\xC3\xA9</NAME_INTL><NAME>Jose</NAME></RECORD>"),
         {Rec{{"name", "Jos\xC3\xA9"}}}},
        {"every_intl_twin",
         adx("<RECORD><QTH_INTL>K\xC3\xB6ln</QTH_INTL><QTH>Koeln</QTH><COMMENT>c</COMMENT>"
             "<COMMENT_INTL>\xC3\xA7</COMMENT_INTL><ADDRESS_INTL>Stra\xC3\x9F" "e</ADDRESS_INTL>"
             "<ADDRESS>Strasse</ADDRESS><QSLMSG>m</QSLMSG><QSLMSG_INTL>\xE2\x82\xAC</QSLMSG_INTL></RECORD>"),
         {Rec{{"qth", "K\xC3\xB6ln"}, {"comment", "\xC3\xA7"}, {"address", "Stra\xC3\x9F" "e"},
              {"qsl_message", "\xE2\x82\xAC"}}}},
        // The slot's other names give way too: COMMENT_INTL over a later NOTES.
        {"intl_wins_over_every_plain_name_of_its_slot",
         adx("<RECORD><COMMENT_INTL>\xC3\xA7</COMMENT_INTL><NOTES>n</NOTES></RECORD>"),
         {Rec{{"comment", "\xC3\xA7"}}}},
        {"any_intl_of_a_known_name", adx("<RECORD><CALL_INTL>K1AB</CALL_INTL><CALL>W1AW</CALL></RECORD>"),
         {Rec{{"call", "K1AB"}}}},
        {"intl_of_an_unknown_name_is_another_field", adx("<RECORD><COUNTRY_INTL>\xC3\x89ire</COUNTRY_INTL></RECORD>"),
         {Rec{{"+COUNTRY_INTL", "\xC3\x89ire"}}}},
        {"intl_wins_only_in_its_record",
         adx("<RECORD><NAME_INTL>\xC3\xA9</NAME_INTL></RECORD><RECORD><NAME>e</NAME></RECORD>"),
         {Rec{{"name", "\xC3\xA9"}}, Rec{{"name", "e"}}}},

        // --- application fields, user fields, unknown elements
        {"app_fields_of_qsotools_fill_slots_marked",
         adx("<RECORD><APP PROGRAMID=\"QSOTOOLS\" FIELDNAME=\"DATE\" TYPE=\"S\">2024/13/45</APP>"
             "<APP PROGRAMID=\"QSOTOOLS\" FIELDNAME=\"NET\" TYPE=\"S\">ECARS</APP>"
             "<APP PROGRAMID=\"QSOTOOLS\" FIELDNAME=\"ADDRESS\" TYPE=\"M\">a&#13;&#10;b</APP></RECORD>"),
         {Rec{{"qso_date", "2024/13/45"}, {"net", "ECARS"}, {"address", "a\r\nb"}, {"app", "qso_date,address,net"}}}},
        {"app_names_in_any_case",
         adx("<RECORD><app programid=\"QsoTools\" fieldname=\"callsign\" type=\"s\">k1ab</app></RECORD>"),
         {Rec{{"call", "k1ab"}, {"app", "call"}}}},
        {"a_plain_field_after_the_app_field_clears_the_mark",
         adx("<RECORD><APP PROGRAMID=\"QSOTOOLS\" FIELDNAME=\"NAME\" TYPE=\"S\">x</APP><NAME>Hans</NAME></RECORD>"),
         {Rec{{"name", "Hans"}}}},
        {"foreign_app_fields_go_to_other_field",
         adx("<RECORD><CALL>K1AB</CALL><APP PROGRAMID=\"N1MM\" FIELDNAME=\"Exchange1\" TYPE=\"S\">5NN 14</APP>"
             "<APP PROGRAMID=\"QSOTOOLS\" FIELDNAME=\"NOSUCH\" TYPE=\"S\">z</APP></RECORD>"),
         {Rec{{"call", "K1AB"}, {"+APP_N1MM_EXCHANGE1", "5NN 14"}, {"+APP_QSOTOOLS_NOSUCH", "z"}}}},
        {"userdef_fields_under_their_name",
         adx("<RECORD><USERDEF FIELDNAME=\"SweaterSize\">M</USERDEF><userdef fieldname=\"EPC\">32</userdef>"
             "</RECORD>"),
         {Rec{{"+SweaterSize", "M"}, {"+EPC", "32"}}}},
        {"unknown_elements_under_their_name_as_written",
         adx("<RECORD><My_Gridsquare>FN42</My_Gridsquare><CALLSIGN>x</CALLSIGN><QSO_DATE_OFF>20240102"
             "</QSO_DATE_OFF></RECORD>"),
         {Rec{{"+My_Gridsquare", "FN42"}, {"+CALLSIGN", "x"}, {"+QSO_DATE_OFF", "20240102"}}}},
        {"the_header_gives_no_fields",
         "<ADX><HEADER><CALL>HDR</CALL><USERDEF FIELDID=\"1\" TYPE=\"E\" ENUM=\"{S,M}\">SweaterSize</USERDEF>"
         "</HEADER><RECORDS><RECORD><CALL>K1AB</CALL></RECORD></RECORDS></ADX>",
         {Rec{{"call", "K1AB"}}}},

        // --- letter case of element names
        {"element_names_in_any_case",
         "<adx><Header></Header><records><Record><call>K1AB</call><Name_Intl>\xC3\xA9</Name_Intl>"
         "<qso_Date>20240101</qso_Date></Record><RECORD><CaLl>W1AW</CaLl></RECORD></records></adx>",
         {Rec{{"call", "K1AB"}, {"name", "\xC3\xA9"}, {"qso_date", "20240101"}}, Rec{{"call", "W1AW"}}}},

        // --- entities and CDATA
        {"entities_are_decoded",
         adx("<RECORD><NAME>A &amp; B &lt;x&gt; &quot;q&quot; &apos;a&apos; &#233;&#x41;</NAME></RECORD>"),
         {Rec{{"name", "A & B <x> \"q\" 'a' \xC3\xA9" "A"}}}},
        {"cdata_is_text", adx("<RECORD><COMMENT><![CDATA[<eor> & <call:4>K1AB]]></COMMENT></RECORD>"),
         {Rec{{"comment", "<eor> & <call:4>K1AB"}}}},
        {"cdata_and_text_together", adx("<RECORD><COMMENT>a<![CDATA[<b>]]>c&amp;</COMMENT></RECORD>"),
         {Rec{{"comment", "a<b>c&"}}}},
        {"tag_like_text_stays_in_its_value",
         adx("<RECORD><COMMENT>&lt;EOR&gt;&lt;CALL:4&gt;W1AW</COMMENT><CALL>K1AB</CALL></RECORD>"),
         {Rec{{"comment", "<EOR><CALL:4>W1AW"}, {"call", "K1AB"}}}},
        {"comments_and_processing_instructions_are_not_text",
         adx("<RECORD><CALL>K1<!-- no -->AB</CALL><?pi x?><NAME>a<?pi y?>b</NAME></RECORD>"),
         {Rec{{"call", "K1AB"}, {"name", "ab"}}}},
        {"latin1_file_gives_utf8",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><ADX><RECORDS><RECORD><NAME>Jos\xE9</NAME></RECORD>"
         "</RECORDS></ADX>",
         {Rec{{"name", "Jos\xC3\xA9"}}}},
        {"utf16_file_gives_utf8", utf16le(u"\uFEFF<ADX><RECORDS><RECORD><NAME>Jos\u00E9 \u4E2D</NAME></RECORD>"
                                          u"</RECORDS></ADX>"),
         {Rec{{"name", "Jos\xC3\xA9 \xE4\xB8\xAD"}}}},
        {"byte_order_mark", "\xEF\xBB\xBF<ADX><RECORDS><RECORD><CALL>K1AB</CALL></RECORD></RECORDS></ADX>",
         {Rec{{"call", "K1AB"}}}},
        {"tab_and_del_and_c1_characters_are_kept", adx("<RECORD><NAME>a\tb\x7F" "c\xC2\x85</NAME></RECORD>"),
         {Rec{{"name", "a\tb\x7F" "c\xC2\x85"}}}},

        // --- line breaks: each LF the parser gives that follows no CR is CR LF
        {"line_break_as_references_stays_crlf", adx("<RECORD><ADDRESS>l1&#13;&#10;l2</ADDRESS></RECORD>"),
         {Rec{{"address", "l1\r\nl2"}}}},
        {"literal_crlf_becomes_crlf", adx("<RECORD><ADDRESS>l1\r\nl2\r\n</ADDRESS></RECORD>"),
         {Rec{{"address", "l1\r\nl2\r\n"}}}},
        {"literal_lf_becomes_crlf", adx("<RECORD><ADDRESS>l1\nl2\n\nl3</ADDRESS></RECORD>"),
         {Rec{{"address", "l1\r\nl2\r\n\r\nl3"}}}},
        {"literal_cr_is_a_line_end_too", adx("<RECORD><ADDRESS>l1\rl2</ADDRESS></RECORD>"),
         {Rec{{"address", "l1\r\nl2"}}}},
        {"lf_reference_becomes_crlf", adx("<RECORD><ADDRESS>l1&#10;l2</ADDRESS></RECORD>"),
         {Rec{{"address", "l1\r\nl2"}}}},
        {"cr_reference_alone_stays_cr", adx("<RECORD><ADDRESS>l1&#13;l2&#13;</ADDRESS></RECORD>"),
         {Rec{{"address", "l1\rl2\r"}}}},
        {"cr_reference_then_literal_line_end", adx("<RECORD><ADDRESS>l1&#13;\r\nl2&#13;&#13;&#10;</ADDRESS></RECORD>"),
         {Rec{{"address", "l1\r\nl2\r\r\n"}}}},
        {"line_breaks_between_fields_are_not_values",
         adx("<RECORD>\r\n  <CALL>K1AB</CALL>\r\n\t<NAME>x</NAME>\n</RECORD>\r\n"), {Rec{{"call", "K1AB"}, {"name", "x"}}}},
        {"cdata_line_ends_too", adx("<RECORD><ADDRESS><![CDATA[a\r\nb\nc]]></ADDRESS></RECORD>"),
         {Rec{{"address", "a\r\nb\r\nc"}}}},

        // --- records
        {"several_records_in_order",
         adx("<RECORD><CALL>K1AB</CALL></RECORD>\r\n<RECORD><CALL>W1AW</CALL><NAME>Hiram</NAME></RECORD>\r\n"
             "<RECORD><CALL>N0XX</CALL></RECORD>\r\n"),
         {Rec{{"call", "K1AB"}}, Rec{{"call", "W1AW"}, {"name", "Hiram"}}, Rec{{"call", "N0XX"}}}},
        {"values_do_not_leak_into_the_next_record",
         adx("<RECORD><CALL>K1AB</CALL><NAME>Hans</NAME><SUBMODE>USB</SUBMODE>"
             "<APP PROGRAMID=\"QSOTOOLS\" FIELDNAME=\"CITY\">x</APP><X>1</X></RECORD><RECORD><CALL>W1AW</CALL>"
             "</RECORD>"),
         {Rec{{"call", "K1AB"}, {"name", "Hans"}, {"submode", "USB"}, {"qth", "x"}, {"app", "qth"}, {"+X", "1"}},
          Rec{{"call", "W1AW"}}}},
        {"empty_records_are_records", adx("<RECORD></RECORD><RECORD/><RECORD>\r\n</RECORD>"), {Rec{}, Rec{}, Rec{}}},
        {"no_records", adx(""), {}},
        {"records_element_empty", "<ADX><RECORDS/></ADX>", {}},
        {"no_records_element", "<ADX><HEADER/></ADX>", {}},
        {"elements_beside_records_are_not_read",
         "<ADX><EXTRA><RECORD><CALL>X1X</CALL></RECORD></EXTRA><RECORDS><OTHER><CALL>X2X</CALL></OTHER>"
         "<RECORD><CALL>K1AB</CALL></RECORD></RECORDS></ADX>",
         {Rec{{"call", "K1AB"}}}},
        {"text_outside_fields_is_ignored",
         "<ADX>t<RECORDS>u<RECORD>v<CALL>K1AB</CALL>w</RECORD>x</RECORDS>y</ADX>", {Rec{{"call", "K1AB"}}}},
    };
    return table;
}

class AdxTable : public testing::TestWithParam<Case> {};

TEST_P(AdxTable, ReadsTheRecordsEveryWay) {
    // Each case must read with no error, give exactly its records, count one record per record,
    // count every input byte and declare each length as its byte count.
    const Case& c = GetParam();
    const Outcome got = read_every_way(c.input);
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.records, c.records) << "got:\n" << show(got.records) << "want:\n" << show(c.records);
    EXPECT_EQ(got.counted_records, c.records.size());
    EXPECT_EQ(got.counted_bytes, c.input.size());
    EXPECT_EQ(got.length_mismatch, "");
}

// The lambda uses each case's name as its test name, so names must stay unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, AdxTable, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& i) { return i.param.name; });

// ---- Files that do not ------------------------------------------------------

// The column is where the parser found the fault: the name of a wrong end
// tag, the byte after a bare "&", the end of a DOCTYPE's opening part.
struct BadCase {
    std::string name;
    std::string input;
    // Compared as a prefix right after "test.adx: ", so it must be exact.
    std::string position;  // "line L, column C"
    // Matched as a substring anywhere in the message.
    std::string reason;    // a part of what the message says is wrong
    // Records completed before the fault must still reach the sink and be counted.
    std::size_t records_before = 0;  // records handed to the sink before the error
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

const std::string kPrologue = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ADX>\n<RECORDS>\n";

// Each case is read every way too; only the bytes counted may differ between ways, because the
// error stops the reading.
const std::vector<BadCase>& bad_cases() {
    static const std::vector<BadCase> table = {
        {"unclosed_start_tag", kPrologue + "<RECORD><CALL>K1AB</CALL></RECORD>\n<RECORD><CALL K1AB</CALL></RECORD>\n",
         "line 5, column 19", "not well-formed", 1},
        {"mismatched_end_tag", kPrologue + "<RECORD>\n<CALL>K1AB</NAME>\n</RECORD>\n", "line 5, column 13",
         "mismatched tag"},
        {"record_left_open", kPrologue + "<RECORD><CALL>K1AB</CALL>\n</RECORDS>\n</ADX>\n", "line 5, column 3",
         "mismatched tag"},
        {"undefined_entity", kPrologue + "<RECORD><CALL>K1AB</CALL></RECORD>\n<RECORD>\n<NAME>a &nbsp; b</NAME>",
         "line 6, column 9", "undefined entity", 1},
        {"bare_ampersand", kPrologue + "<RECORD>\n<NAME>a & b</NAME>", "line 5, column 10", "not well-formed"},
        {"reference_to_nul", kPrologue + "<RECORD>\n<NAME>a&#0;</NAME>", "line 5, column 8",
         "reference to invalid character number"},
        {"doctype_with_entity_bomb",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE ADX [\n<!ENTITY a \"aaaaaaaaaa\">\n"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
         "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n]>\n<ADX><RECORDS><RECORD><NAME>&d;&d;&d;</NAME>"
         "</RECORD></RECORDS></ADX>\n",
         "line 2, column 15", "a DOCTYPE is not allowed"},
        {"doctype_with_external_entity",
         "<!DOCTYPE ADX SYSTEM \"file:///etc/passwd\">\n<ADX><RECORDS><RECORD><NAME>x</NAME></RECORD></RECORDS></ADX>",
         "line 1, column 42", "a DOCTYPE is not allowed"},
        {"binary_junk_in_a_value", kPrologue + "<RECORD><CALL>K1AB</CALL></RECORD>\n<RECORD><NAME>a\x01\x02\xFF</NAME>",
         "line 5, column 16", "not well-formed (invalid token)", 1},
        {"invalid_utf8", kPrologue + "<RECORD>\n\n<NAME>Jos\xE9</NAME></RECORD></RECORDS></ADX>", "line 6, column 10",
         "not well-formed (invalid token)"},
        {"binary_junk_instead_of_a_file", "\x00\x01\x02\x03\xFE\x80garbage"s, "line 1, column 1",
         "not an ADX file"},
        {"truncated_inside_a_value", kPrologue + "<RECORD><CALL>K1AB</CALL></RECORD>\n<RECORD><CALL>W1",
         "line 5, column 17", "no element found", 1},
        {"truncated_inside_a_tag", kPrologue + "<RECORD><CALL>K1AB</CALL></RECORD>\n<RECORD><CA", "line 5, column 9",
         "unclosed token", 1},
        {"truncated_after_the_last_record", kPrologue + "<RECORD><CALL>K1AB</CALL></RECORD>\n</RECORDS>\n",
         "line 6, column 1", "no element found", 1},
        {"empty_file", "", "line 1, column 1", "no element found (not an ADX file: no <ADX> element)"},
        {"an_adi_file", "Exported by a logger\r\n<ADIF_VER:5>3.1.6\r\n<EOH>\r\n<CALL:4>K1AB<EOR>\r\n",
         "line 1, column 1", "not an ADX file"},
        {"an_adi_file_without_header", "<CALL:4>K1AB<EOR>\r\n", "line 1, column 1",
         "not an ADX file: its root element is <CALL:4>, not <ADX>"},
        {"another_xml_document", "<?xml version=\"1.0\"?>\n<html><body>x</body></html>", "line 2, column 1",
         "not an ADX file: its root element is <html>, not <ADX>"},
        {"junk_after_the_document", kPrologue + "</RECORDS></ADX>\n<ADX/>", "line 5, column 1",
         "junk after document element"},
        {"element_inside_a_field", kPrologue + "<RECORD><CALL>K1AB</CALL></RECORD>\n<RECORD><NAME>a<B>b</B></NAME>",
         "line 5, column 16", "element <B> inside the field <NAME>", 1},
        // Two bytes "\t\0" make the parser take the file for UTF-16; given one
        // byte at first, it would have taken it for UTF-8.
        {"first_bytes_read_as_utf16", "\t\0\0\xBCR\x8C`"s, "line 1, column 2", "(not an ADX file: no <ADX> element)"},
        {"unknown_encoding", "<?xml version=\"1.0\" encoding=\"x-no-such\"?>\n<ADX/>", "line 1, column 31",
         "unknown encoding"},
    };
    return table;
}

class AdxBadTable : public testing::TestWithParam<BadCase> {};

TEST_P(AdxBadTable, ThrowsNamingTheLineEveryWay) {
    const BadCase& c = GetParam();
    const Outcome got = read_every_way(c.input);
    // rfind(s, 0) == 0 is a starts-with test: the message must begin with the file name and
    // position.
    EXPECT_EQ(got.error.rfind("test.adx: " + c.position + ": ", 0), 0u) << got.error;
    EXPECT_NE(got.error.find(c.reason), std::string::npos) << got.error;
    EXPECT_EQ(got.records.size(), c.records_before) << show(got.records);
    // The reader's own record count must agree with what reached the sink, even when reading ended
    // with an error.
    EXPECT_EQ(got.counted_records, c.records_before);
}

INSTANTIATE_TEST_SUITE_P(Cases, AdxBadTable, testing::ValuesIn(bad_cases()),
                         [](const testing::TestParamInfo<BadCase>& i) { return i.param.name; });

// The error is one of ours, named for the report.
TEST(AdxReaderErrors, AreAdxFormatErrorsOfTheHierarchy) {
    const std::string input = kPrologue + "<RECORD>\n<CALL>K1AB</NAME>";
    adif::MemoryByteSource source(input);
    RecordingSink sink;
    // The file name is given as written, backslashes included, and it appears unchanged at the
    // start of the message.
    adif::AdxReader reader(source, sink, "C:\\logs\\mine.adx");
    try {
        reader.read_all();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.class_name(), "AdxFormatError");
        EXPECT_STREQ(e.what(), "C:\\logs\\mine.adx: line 5, column 13: mismatched tag");
    }
}

// What the sink throws ends the reading and comes out as it was thrown.
TEST(AdxReaderErrors, ASinkFailureEndsTheReading) {
    // Throws on the second record. The third record is never stored, and the EDBEngineError
    // reaches the caller as that type, not as a format error.
    struct FailingSink final : adif::RecordSink {
        int stored = 0;
        void store_record(adif::CapturedValues&) override {
            if (++stored == 2) throw EDBEngineError("disk full");
        }
    } sink;
    const std::string input = adx("<RECORD/><RECORD/><RECORD/>");
    adif::MemoryByteSource source(input);
    // Built without a file name, unlike every other reader in this file.
    adif::AdxReader reader(source, sink);
    EXPECT_THROW(reader.read_all(), EDBEngineError);
    EXPECT_EQ(sink.stored, 2);
}

// ---- The export of a real log ---------------------------------------------------

class MemoryTarget final : public exporter::ExportTarget {
public:
    // Collects every byte written; committed shows the export finished.
    void write(std::string_view bytes) override { text.append(bytes); }
    void commit() override { committed = true; }
    std::string text;
    bool committed = false;
};

// Keeps the raw CapturedValues, so slots, declared lengths and marks can be compared between the
// two readers.
struct Collect final : adif::RecordSink {
    std::vector<adif::CapturedValues> records;
    void store_record(adif::CapturedValues& values) override { records.push_back(values); }
};

std::vector<ContactRow> export_rows() {
    using test::make_row;
    // Four hand-made rows come first, followed by 200 random ones, so rows.size() is 204.
    std::vector<ContactRow> rows = {
        make_row({{Column::Date, "2024/01/01"}, {Column::Time, "12:00"}, {Column::Callsign, "K1AB"},
                  {Column::Frequency, "14.074"}, {Column::Mode, "FT8"}, {Column::Band, "20M"},
                  {Column::DXCC, "291"}, {Column::His_RST, "-12"}, {Column::My_RST, "-10"},
                  {Column::Name, "Hans"}, {Column::City, "Berlin"}, {Column::Grid, "JO62qm"},
                  {Column::QSL_S, "Y"}, {Column::QSL_R, "N"}, {Column::Remarks, "tnx fer QSO"},
                  {Column::Address, "Hauptstr. 1\r\n10115 Berlin"}, {Column::NetName, "ECARS"},
                  {Column::Operator, "W1AW"}, {Column::QSLInfo, "bureau"}, {Column::QSLMessage, "73 & 88"}}),
        // Non-ASCII values (NAME_INTL and friends), several lines, tag-like text.
        make_row({{Column::Date, "2024/02/29"}, {Column::Time, "2359"}, {Column::Callsign, "DL1ABC"},
                  {Column::Mode, "USB"}, {Column::Name, "Jos\xC3\xA9 M\xC3\xBCller"}, {Column::City, "K\xC3\xB6ln"},
                  {Column::Remarks, "line one\r\nline <eor> two"}, {Column::Address, "Stra\xC3\x9F" "e 5\nK\xC3\xB6ln"},
                  {Column::QSLMessage, "Gr\xC3\xBC\xC3\x9F" "e\r\n<call:4>W1AW"}, {Column::State, "<NRW>"}}),
        // Values that are no standard value go to application fields.
        make_row({{Column::Date, "2024/13/45"}, {Column::Time, "noon"}, {Column::Callsign, "W1AW"},
                  {Column::Frequency, "fourteen"}, {Column::Mode, "NOSUCHMODE"}, {Column::Band, "11m"},
                  {Column::DXCC, "9999"}, {Column::Grid, "XX"}, {Column::QSL_S, "maybe"},
                  {Column::Name, "Windows-1252 \xE9t\xE9"}}),
        make_row({{Column::Callsign, "N0XX"}}),
    };
    // Rows of bytes of chance in every column, the same for every run.
    std::mt19937 rng(20240601);
    // A fixed seed makes the same rows on every run. Each column gets 0 to 23 bytes of any value,
    // NUL and invalid UTF-8 included.
    for (int r = 0; r < 200; ++r) {
        ContactRow row;
        for (std::string& v : row.values) {
            const int n = static_cast<int>(rng() % 24);
            for (int i = 0; i < n; ++i) v += static_cast<char>(rng() % 256);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Exports one log as ADI and as ADX and reads both back. Record by record, it requires the same
// slots, declared lengths and submode from each, and the same application marks except where ADX
// must use an application field.
TEST(AdxReaderOnAnExport, GivesWhatTheAdiOfTheSameLogGives) {
    test::TempDir dir("adx-export");
    const std::string log = dir.file("Contacts.DB");
    test::create_log(log);
    const std::vector<ContactRow> rows = export_rows();
    test::insert_rows(log, rows);
    const adif::ExportHeader header{"1.0", "20240101 000000"};
    MemoryTarget adi, adx_file;
    exporter::export_log(log, exporter::ExportFormat::Adi, header, adi);
    exporter::export_log(log, exporter::ExportFormat::Adx, header, adx_file);
    // Both exports must finish before anything is read back.
    ASSERT_TRUE(adi.committed && adx_file.committed);

    Collect from_adi, from_adx;
    adif::MemoryByteSource adi_source(adi.text);
    adif::AdifReader adi_reader(adi_source, from_adi);
    adi_reader.read_all();
    adif::MemoryByteSource adx_source(adx_file.text);
    adif::AdxReader adx_reader(adx_source, from_adx, "export.adx");
    adx_reader.read_all();

    ASSERT_EQ(from_adi.records.size(), rows.size());
    ASSERT_EQ(from_adx.records.size(), rows.size());
    EXPECT_EQ(adx_reader.stats().records, rows.size());
    // The ADX reader must have taken every byte of the export.
    EXPECT_EQ(adx_reader.stats().bytes, adx_file.text.size());
    std::size_t non_empty = 0, from_app = 0, intl = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const adif::CapturedValues& a = from_adi.records[i];
        const adif::CapturedValues& x = from_adx.records[i];
        for (const adif::Field& f : adif::kFields) {
            const auto p = static_cast<std::size_t>(position(f.column));
            ASSERT_EQ(x.slots[p], a.slots[p]) << "record " << i << " " << f.tag;
            ASSERT_EQ(x.declared_length[p], a.declared_length[p]) << "record " << i << " " << f.tag;
            non_empty += !x.slots[p].empty();
            // 0xC3 is the UTF-8 lead byte of letters such as é, ö and ü, so this counts slots
            // holding such text.
            intl += x.slots[p].find('\xC3') != std::string::npos;
        }
        ASSERT_EQ(x.submode, a.submode) << "record " << i;
        // ADI keeps non-ASCII text in any standard field; ADX sends it to the
        // application field where the field has no _INTL twin. Every other
        // column's mark is the same in both.
        std::uint32_t adx_only = 0;
        // Sets bit p for each standard field that has no _INTL twin and whose value holds a byte
        // of 0x80 or above. 1U << p assumes every position is below 32.
        for (const adif::StandardField& f : adif::kStandardFields) {
            const auto p = static_cast<std::size_t>(position(f.column));
            const bool non_ascii = std::any_of(x.slots[p].begin(), x.slots[p].end(),
                                               [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
            if (f.intl_tag.empty() && non_ascii) adx_only |= 1U << p;
        }
        // Those bits are masked out of both sides; every other mark must match.
        ASSERT_EQ(x.from_app & ~adx_only, a.from_app & ~adx_only) << "record " << i;
        from_app += x.from_app != 0;
    }
    // The log is varied enough to mean something: values of every kind.
    EXPECT_GT(non_empty, rows.size() * 5);
    EXPECT_GT(from_app, 10u);
    EXPECT_GT(intl, 3u);
    // Proof that the writer used an _INTL field and wrote line breaks as character references.
    EXPECT_NE(adx_file.text.find("<NAME_INTL>"), std::string::npos);
    EXPECT_NE(adx_file.text.find("&#13;&#10;"), std::string::npos);
    const auto has = [&](Column c, const std::string& value) {
        return std::any_of(from_adx.records.begin(), from_adx.records.end(),
                           [&](const adif::CapturedValues& v) { return v[c] == value; });
    };
    // The CR LF address must come back byte for byte.
    EXPECT_TRUE(has(Column::Address, "Hauptstr. 1\r\n10115 Berlin"));
    EXPECT_TRUE(has(Column::Name, "Jos\xC3\xA9 M\xC3\xBCller"));
}

// ---- Hostile values through the ADX writer --------------------------------------

// A code point's UTF-8.
void append_utf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // Worked example: U+00E9 gives 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | (0xE9 & 0x3F) =
        // 0xA9. Surrogates are not rejected here, because callers filter with xml_char first.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Whether XML 1.0 text can hold the character.
bool xml_char(char32_t c) {
    // Below 0x20, only tab, LF and CR are allowed. Surrogates, U+FFFE, U+FFFF and anything above
    // U+10FFFF are refused.
    if (c < 0x20) return c == '\t' || c == '\n' || c == '\r';
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

// A value of chance: characters of every byte value below 256, of the rest
// of Unicode, markup and line breaks.
std::string random_value(std::mt19937& rng) {
    // Markup, references and every form of line break, appended as they stand, to test the
    // writer's escaping.
    static const std::vector<std::string> kPieces = {
        "<", ">", "&", "\"", "'", "<eor>", "<EOR>", "<CALL:4>W1AW", "</NAME>", "<NAME>", "]]>", "<![CDATA[",
        "&amp;", "&lt;", "&#13;", "&#10;", "<!--", "<?xml", "\r\n", "\r", "\n", "\r\r\n", "\t", " ", "<APP>"};
    std::string v;
    // 0 to 39 items, so empty values occur too.
    const int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i) {
        char32_t c = 0;
        // Picks one of four kinds: a code point below 256, where 0x80 to 0xFF become two UTF-8
        // bytes; any code point; printable ASCII from 0x20 to 0x7E; or a piece. Code points XML
        // cannot hold are dropped, but pieces are never filtered.
        switch (rng() % 4) {
        case 0: c = static_cast<char32_t>(rng() % 256); break;
        case 1: c = static_cast<char32_t>(rng() % 0x110000); break;
        case 2: c = static_cast<char32_t>(0x20 + rng() % 0x5F); break;
        default: v += kPieces[rng() % kPieces.size()]; continue;
        }
        if (xml_char(c)) append_utf8(c, v);
    }
    return v;
}

// What the reader gives for a value written with its line breaks as
// references: every LF that follows no CR becomes CR LF.
std::string with_crlf(const std::string& v) {
    // "a\nb\r\nc\rd" becomes "a\r\nb\r\nc\rd": a lone CR stays as it is, and an LF already after a
    // CR is left alone.
    std::string out;
    for (char c : v) {
        if (c == '\n' && (out.empty() || out.back() != '\r')) out += '\r';
        out += c;
    }
    return out;
}

// 1500 records, each target present with chance 3 in 4. Every value must come back from the reader
// exactly, read in one piece and in small reads.
TEST(AdxReaderProperty, HostileValuesWrittenByTheWriterComeBack) {
    std::mt19937 rng(7321);
    // A field for each way the writer writes one: plain, _INTL, application
    // field, one the reader has no slot for.
    struct Target {
        adif::OutField field;
        Column column;
        bool slot;
    };
    // MY_CITY has no slot, so its column is never consulted; its value is expected under
    // "+MY_CITY".
    const std::vector<Target> targets = {
        {{"CALL", "", "", false, false, true}, Column::Callsign, true},
        {{"NAME", "NAME_INTL", "", false, false, false}, Column::Name, true},
        {{"QTH", "QTH_INTL", "", false, false, true}, Column::City, true},
        // In column order, as the sink lists the application marks.
        {{"APP_QSOTOOLS_REMARKS", "", "", true, false, true}, Column::Remarks, true},
        {{"APP_QSOTOOLS_ADDRESS", "", "", true, true, false}, Column::Address, true},
        {{"MY_CITY", "", "", false, false, true}, Column::Callsign, false},
    };
    std::string text;
    adif::append_adx_header(adif::ExportHeader{"1.0", "20240101 000000"}, text);
    std::vector<Rec> want;
    for (int r = 0; r < 1500; ++r) {
        adif::ExportRecord record;
        Rec expected;
        for (const Target& t : targets) {
            if (rng() % 4 == 0) continue;
            adif::OutField f = t.field;
            f.value = random_value(rng);
            if (!t.slot) {
                // Expected even when the value is empty: the test requires a field without a slot
                // to be delivered whatever its value.
                expected[std::string("+").append(f.tag)] = with_crlf(f.value);
            } else {
                // The expected key is the backup's tag of the target's column, not the tag written
                // to the file.
                const std::string tag(adif::kFields[static_cast<std::size_t>(position(t.column))].tag);
                if (!f.value.empty()) expected[tag] = with_crlf(f.value);
                // Marks are added in targets order, which must match the sink's kFields order for
                // the strings to compare equal.
                if (f.app) expected["app"] += expected["app"].empty() ? tag : "," + tag;
            }
            record.fields.push_back(std::move(f));
        }
        // The operator[] calls above create an empty "app" entry; it is removed so a record
        // without marks matches a Rec without the key.
        if (expected["app"].empty()) expected.erase("app");
        record.size = record.fields.size();
        // The record is appended to the same text as the header.
        adif::append_adx_record(record, text);
        want.push_back(std::move(expected));
    }
    adif::append_adx_end(text);

    const Outcome got = read_every_way(text);
    ASSERT_EQ(got.error, "");
    ASSERT_EQ(got.records.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        // ASSERT stops at the first differing record and shows just that pair.
        ASSERT_EQ(got.records[i], want[i]) << "record " << i << "\ngot:\n" << show({got.records[i]}) << "want:\n"
                                           << show({want[i]});
    }
    EXPECT_EQ(got.length_mismatch, "");
}

// What must hold for any value handed over: a line break only as CR LF.
bool lf_only_after_cr(const std::string& v) {
    // Returns false on the first LF at the start of the value or after any byte other than CR. An
    // empty value passes.
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\n' && (i == 0 || v[i - 1] != '\r')) return false;
    }
    return true;
}

// Damaged files: a valid ADX with bytes changed, cut out, markup put in and
// its end cut off. Each reads as records or ends with the error naming a
// line, never anything else, and the same in small reads as in one piece.
TEST(AdxReaderProperty, DamagedFilesGiveRecordsOrTheErrorAndNothingElse) {
    // A fixed seed makes the same 12 good records and the same 600 damaged files on every run.
    std::mt19937 rng(99173);
    std::string good;
    adif::append_adx_header(adif::ExportHeader{"1.0", "20240101 000000"}, good);
    for (int r = 0; r < 12; ++r) {
        adif::ExportRecord record;
        record.fields.push_back({"CALL", "", random_value(rng), false, false, true});
        record.fields.push_back({"NAME", "NAME_INTL", random_value(rng), false, false, false});
        record.fields.push_back({"APP_QSOTOOLS_ADDRESS", "", random_value(rng), true, true, false});
        record.fields.push_back({"MY_CITY", "", random_value(rng), false, false, true});
        record.size = record.fields.size();
        adif::append_adx_record(record, good);
    }
    adif::append_adx_end(good);
    // Fragments chosen to break the XML at random places: bare markup, bad references, a DOCTYPE,
    // NUL, invalid UTF-8 bytes and unclosed comments or attributes.
    const std::vector<std::string> inserts = {
        "<", ">", "&", "&#", "&#0;", "&#x110000;", "]]>", "<![CDATA[", "<RECORD>", "</RECORD>", "<CALL>",
        "</CALL>", "<B/>", "<!DOCTYPE ADX [<!ENTITY a \"b\">]>", "&a;", "<?xml version=\"1.0\"?>",
        "\x00"s, "\xFF", "\xC3", "\r\n", "\n", "<!--", "-->", "<USERDEF FIELDNAME=\"", "\""};
    std::size_t errors = 0, read_through_to_the_end = 0;
    for (int i = 0; i < 600; ++i) {
        std::string bad = good;
        const int changes = 1 + static_cast<int>(rng() % 4);
        // One to four changes, stopping early if the text has become empty, since rng() % 0 would
        // be undefined.
        for (int c = 0; c < changes && !bad.empty(); ++c) {
            const std::size_t at = rng() % bad.size();
            // Overwrites one byte, erases 1 to 40 bytes (erase stops at the end), inserts a
            // fragment, or cuts the text off at that point.
            switch (rng() % 4) {
            case 0: bad[at] = static_cast<char>(rng() % 256); break;
            case 1: bad.erase(at, 1 + rng() % 40); break;
            case 2: bad.insert(at, inserts[rng() % inserts.size()]); break;
            default: bad.resize(at); break;
            }
        }
        const Outcome got = read_every_way(bad);
        // Even damaged input must give declared lengths equal to byte lengths. PrintToString shows
        // the exact bad bytes on failure.
        ASSERT_EQ(got.length_mismatch, "") << testing::PrintToString(bad);
        ASSERT_EQ(got.counted_records, got.records.size());
        if (got.error.empty()) {
            ++read_through_to_the_end;
            // A read without error must have taken every byte.
            EXPECT_EQ(got.counted_bytes, bad.size());
        } else {
            ++errors;
            // Any failure must be the reader's format error naming a line; no other message is
            // accepted.
            ASSERT_EQ(got.error.rfind("test.adx: line ", 0), 0u) << got.error;
        }
        for (const Rec& r : got.records) {
            // Every value delivered, whether in a slot, the submode, the app list or an extra
            // field, may hold LF only after CR.
            for (const auto& [name, value] : r) ASSERT_TRUE(lf_only_after_cr(value)) << name;
        }
    }
    // Both ends of the property were reached.
    EXPECT_GT(errors, 100u);
    // Both thresholds make sure the damage produced errors as well as files that still read to the
    // end.
    EXPECT_GT(read_through_to_the_end, 10u);
}

}  // namespace
}  // namespace qso
