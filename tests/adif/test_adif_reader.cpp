// The reader as one table: input bytes -> the records handed to the sink
// (each as tag -> value for its non-empty slots), or the conversion error.
// Every case is read from memory in one piece and again through sources that
// deliver 1 to 7 bytes per call, so block ends and lookahead refills fall
// everywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/errors.h"
#include "adif/field_table.h"
#include "adif/adif_reader.h"
#include "adif/byte_source.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trickle_source.h"

using namespace std::string_literals;

namespace qso {
namespace {

using Rec = std::map<std::string, std::string>;

struct Outcome {
    std::vector<Rec> records;
    std::string error;  // message of the EConvertError, if one ended the reading
    std::uint64_t counted_records = 0;
    std::uint64_t counted_bytes = 0;
};

class RecordingSink final : public adif::RecordSink {
public:
    void store_record(adif::CapturedValues& values) override {
        Rec r;
        for (const adif::Field& f : adif::kFields) {
            const std::string& v = values[f.column];
            if (!v.empty()) r[std::string(f.tag)] = v;
        }
        records.push_back(std::move(r));
        declared.push_back(values.declared_length);
    }
    std::vector<Rec> records;
    std::vector<std::array<std::int64_t, kColumnCount>> declared;
};

Outcome read_through(adif::ByteSource& source) {
    RecordingSink sink;
    adif::AdifReader reader(source, sink);
    Outcome out;
    try {
        reader.read_all();
    } catch (const EConvertError& e) {
        out.error = e.what();
    }
    out.records = sink.records;
    out.counted_records = reader.stats().records;
    out.counted_bytes = reader.stats().bytes;
    return out;
}

std::string show(const std::vector<Rec>& records) {
    std::string s;
    for (const Rec& r : records) {
        s += "{";
        for (const auto& [k, v] : r) s += k + "=[" + v + "] ";
        s += "}\n";
    }
    return s;
}

struct Case {
    std::string name;
    std::string input;
    std::vector<Rec> records;
    std::string error = {};
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

std::string repeat_text(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        // --- header or none
        {"empty_source", "", {}},
        {"first_byte_lt_means_no_header", "<call:4>K1AB<eor>\r\n<call:4>W1AW<eor>\r\n",
         {Rec{{"call", "K1AB"}}, Rec{{"call", "W1AW"}}}},
        // No "<EOH>" before the end: no header after all, read again as records.
        {"first_byte_blank_and_no_eoh_is_read_as_records", " <call:4>K1AB<eor>\r\n", {Rec{{"call", "K1AB"}}}},
        {"first_bytes_crlf_and_no_eoh_is_read_as_records", "\r\n<call:4>K1AB<eor>\r\n<call:4>W1AW<eor>\r\n",
         {Rec{{"call", "K1AB"}}, Rec{{"call", "W1AW"}}}},
        {"no_eoh_header_fields_become_fields", "Log\n<ADIF_VER:5>3.1.0\n<CALL:4>K1AB<QSO_DATE:8>20240101<EOR>\n",
         {Rec{{"call", "K1AB"}, {"qso_date", "20240101"}}}},
        {"no_eoh_and_no_record_stores_nothing", "just some text\r\n<", {}},
        {"bom_then_blank_and_no_eoh_is_read_as_records", "\xEF\xBB\xBF <call:4>K1AB<eor>", {Rec{{"call", "K1AB"}}}},
        {"header_ended_by_upper_eoh", "Export\r\n<EOH>\r\n<call:4>K1AB<eor>\r\n", {Rec{{"call", "K1AB"}}}},
        {"header_ended_by_mixed_case_eoh", "x<eOh><call:4>K1AB<eor>", {Rec{{"call", "K1AB"}}}},
        {"header_fields_are_not_captured",
         "Log\n<ADIF_VER:5>3.1.0\n<CALL:4>HDR1\n<PROGRAMID:4>test\n<EOH>\n<CALL:4>K1AB<EOR>\n",
         {Rec{{"call", "K1AB"}}}},
        {"header_with_email_addresses_in_angle_brackets",
         "Copyright Andy <andy@example.net>\nJoop <pg4i@example.org>\n<ADIF_VER:5>2.2.7\n<EOH>\n"
         "<CALL:5>W6NEV <TIME_ON:4>2020 \n<EOR>\n",
         {Rec{{"call", "W6NEV"}, {"time_on", "2020"}}}},
        {"header_colon_is_left_out_of_the_eoh_test", "x<E:OH><CALL:4>K1AB<EOR>", {Rec{{"call", "K1AB"}}}},
        {"header_look_alike_eohx_does_not_end_it", "x<EOHX>\n<EOH>\n<CALL:4>W1AW<EOR>", {Rec{{"call", "W1AW"}}}},
        // A header holds no record end: one after a tag with a length means
        // there is no header, and the file is read from its start as records.
        {"record_end_before_the_end_of_header_means_no_header",
         "x<EOHX>\n<CALL:4>K1AB<EOR>\n<EOH>\n<CALL:4>W1AW<EOR>", {Rec{{"call", "K1AB"}}, Rec{{"call", "W1AW"}}}},
        {"blank_first_and_end_of_header_text_in_a_value",
         " <call:4>K1AB<eor>\r\n<call:4>W1AW<comment:7>a<eoh>b<eor>\r\n<call:4>N0XX<eor>\r\n<call:4>K9ZZ<eor>\r\n",
         {Rec{{"call", "K1AB"}}, Rec{{"call", "W1AW"}, {"comment", "a<eoh>b"}}, Rec{{"call", "N0XX"}},
          Rec{{"call", "K9ZZ"}}}},
        {"record_end_in_the_header_before_any_field_keeps_the_header",
         "Log <eor> of mine\r\n<adif_ver:5>3.1.4<EOH>\r\n<call:4>K1AB<eor>", {Rec{{"call", "K1AB"}}}},
        {"bare_tag_then_record_end_keeps_the_header", "Log\r\n<APP_MARK><EOR>\r\n<EOH>\r\n<call:4>K1AB<eor>",
         {Rec{{"call", "K1AB"}}}},
        {"header_eoh_after_gt_runs", "a>b>>c<E>H<EOH>>\n<CALL:4>K1AB<EOR>", {Rec{{"call", "K1AB"}}}},
        {"no_header_so_header_fields_count_as_fields", "<CALL:3>HDR<EOH>\n<QSO_DATE:8>20240101<EOR>\n",
         {Rec{{"call", "HDR"}, {"qso_date", "20240101"}}}},

        // --- tag names, letter case, type indicators, lengths
        {"tag_names_in_any_case", "<CALL:4>K1AB<Qso_Date:8>20240101<time_ON:4>1200<eOr>",
         {Rec{{"call", "K1AB"}, {"qso_date", "20240101"}, {"time_on", "1200"}}}},
        {"type_indicator_is_ignored", "<CALL:4:S>K1AB<FREQ:6:N>14.074<EOR>",
         {Rec{{"call", "K1AB"}, {"freq", "14.074"}}}},
        {"digit_after_second_colon_joins_the_length", "<CALL:4:5>K1AB5678x<EOR>", {Rec{{"call", "K1AB5678x"}}}},
        {"blanks_between_length_digits_are_skipped", "<NAME:1 2>Hans Mueller!<EOR>", {Rec{{"name", "Hans Mueller"}}}},
        {"leading_zeros_in_length", "<CALL:0004>K1ABX<NAME:00000000005>Peter<EOR>",
         {Rec{{"call", "K1AB"}, {"name", "Peter"}}}},
        {"unknown_tags_and_look_alikes_are_dropped",
         "<CALLSIGN:4>AAAA<XCALL:4>BBBB<MY_CALL:4>CCCC<CALL_:4>DDDD<CALL:4>K1AB<QSO_DATES:8>20240101<EOR>",
         {Rec{{"call", "K1AB"}}}},
        {"blank_before_colon_is_another_name", "<CALL :4>K1AB<EOR>", {Rec{}}},
        {"control_byte_in_name_is_another_name", "<CA\tLL:4>K1AB<EOR>", {Rec{}}},
        {"user_field_with_blanks_in_its_name", "<Seq (S):3>001<CALL:4>K1AB<EOR>", {Rec{{"call", "K1AB"}}}},
        {"digits_before_any_colon_are_no_length_digits", "<X2147483648>a<CALL:4>K1AB<EOR>", {Rec{{"call", "K1AB"}}}},
        {"colon_between_fields_makes_name_digits_length_digits", "<CALL:4>K1AB>:<X2147483648>a<CALL:4>K1AB<EOR>",
         {}, "'2147483648' is not a valid integer value"},
        {"name_digits_join_the_length_in_a_well_formed_tag_too", "<CALL:4>K1AB>:<X9:999999999>a<CALL:4>K1AB<EOR>",
         {}, "'9999999999' is not a valid integer value"},
        {"unfinished_tag_is_dropped_at_next_lt", "<CALL:4<NAME:3>Bob<EOR>", {Rec{{"name", "Bob"}}}},
        {"tag_without_length_digits_captures_nothing", "<CALL>K1AB<NAME:3>Bob<EOR>", {Rec{{"name", "Bob"}}}},
        {"known_tag_without_digits_stores_empty_text", "<CALL:4>K1AB<CALL:>W1AW<NAME:3>Bob<EOR>",
         {Rec{{"name", "Bob"}}}},
        {"record_end_in_any_case_and_with_more_after_eor",
         "<CALL:4>K1AB<eor>\n<CALL:4>W1AW<EoR:0>\n<CALL:4>N0XX<EORX>\n<CALL:4>K9ZZ<EO R>",
         {Rec{{"call", "K1AB"}}, Rec{{"call", "W1AW"}}, Rec{{"call", "N0XX"}}}},

        // --- text between fields and records, ">" and ":" around values
        {"text_between_fields_and_records_is_ignored",
         "<CALL:4>K1AB some text <NAME:3>Bob // comment\r\n<EOR>\r\njunk: between > records\r\n<CALL:4>W1AW<EOR>",
         {Rec{{"call", "K1AB"}, {"name", "Bob"}}, Rec{{"call", "W1AW"}}}},
        {"gt_after_a_full_value_drops_it", "<CALL:4>K1AB><NAME:3>Bob<EOR>", {Rec{{"name", "Bob"}}}},
        {"gt_and_colon_inside_the_length_belong_to_the_value", "<COMMENT:5>a>b:c<EOR>", {Rec{{"comment", "a>b:c"}}}},
        {"colon_between_fields_then_tag", "<CALL:2>K1>:<NAME:3>Bob<EOR>", {Rec{{"name", "Bob"}}}},
        {"length_zero_sets_the_slot_empty", "<NAME:3>Bob<NAME:0><CALL:4>K1AB<EOR>", {Rec{{"call", "K1AB"}}}},
        {"repeated_tag_later_value_wins", "<CALL:4>AAAA<CALL:4>BBBB<EOR>", {Rec{{"call", "BBBB"}}}},
        {"values_are_emptied_between_records", "<CALL:4>K1AB<NAME:3>Bob<EOR><CALL:4>W1AW<EOR>",
         {Rec{{"call", "K1AB"}, {"name", "Bob"}}, Rec{{"call", "W1AW"}}}},
        {"missing_end_of_record_at_eof_is_not_stored", "<CALL:4>K1AB<EOR>\r\n<CALL:4>W1AW<NAME:3>Bob",
         {Rec{{"call", "K1AB"}}}},
        {"eof_inside_a_tag", "<CALL:4>K1AB<EOR><CALL:4>W1AW<EO", {Rec{{"call", "K1AB"}}}},

        // --- bytes inside values
        {"cr_lf_inside_the_length_are_kept", "<ADDRESS:21>Elm Road 11\r\r\nBoston1<EOR>",
         {Rec{{"address", "Elm Road 11\r\r\nBoston1"}}}},
        {"tab_and_control_bytes_are_dropped_and_not_counted", "<COMMENT:6>ab\tcd\x01" "ef\x7fgh<NAME:3>B\0ob<EOR>"s,
         {Rec{{"comment", "abcdef"}, {"name", "Bob"}}}},
        {"blanks_and_case_are_kept", "<NAME:7> Bob Jr <EOR>", {Rec{{"name", " Bob Jr"}}}},
        {"latin1_bytes_are_captured_like_letters", "<NAME:6>M\xfcller<QTH:4>K\xf6ln<EOR>",
         {Rec{{"name", "M\xfcller"}, {"qth", "K\xf6ln"}}}},
        {"latin1_value_keeps_its_byte_length", "<NAME:4>Jos\xe9<CALL:4>EA7X<EOR>",
         {Rec{{"name", "Jos\xe9"}, {"call", "EA7X"}}}},
        {"all_high_bytes_pass_through", "<COMMENT:4>\x80\xff\xa0\xbf<EOR>", {Rec{{"comment", "\x80\xff\xa0\xbf"}}}},

        // --- "<" inside a value
        {"lt_in_value_not_a_tag_heart", "<COMMENT:19>worked him <3 times<EOR>",
         {Rec{{"comment", "worked him <3 times"}}}},
        {"lt_in_value_not_a_tag_bureau", "<QSL_VIA:16>QSL via <bureau><EOR>", {Rec{{"qsl_via", "QSL via <bureau>"}}}},
        {"lt_in_value_not_a_tag_short", "<COMMENT:3>a<b<EOR>", {Rec{{"comment", "a<b"}}}},
        {"lt_in_value_two_letter_type_is_not_a_tag", "<COMMENT:12>x<A:1:SS>y<EOR>",
         {Rec{{"comment", "x<A:1:SS>y"}}}},
        {"lt_in_value_tag_without_digits_is_not_a_tag", "<COMMENT:12>x<A:>y<EOR>", {Rec{{"comment", "x<A:>y"}}}},
        {"well_formed_tag_inside_a_too_long_length_opens",
         "<OPERATOR:7>M0NOM <MY_GRIDSQUARE:6>IO64NI<CALL:10>K1AB<NAME:3>Bob<EOR>",
         {Rec{{"operator", "M0NOM "}, {"call", "K1AB"}, {"name", "Bob"}}}},
        {"end_of_record_inside_a_too_long_length", "<COMMENT:20>see you<eor><CALL:4>K1AB<EOR>",
         {Rec{{"comment", "see you"}}, Rec{{"call", "K1AB"}}}},
        {"eoh_inside_a_length_opens_a_tag", "<COMMENT:10>ab<EOH>cd<CALL:4>K1AB<EOR>",
         {Rec{{"comment", "ab"}, {"call", "K1AB"}}}},
        {"typed_user_tag_inside_a_length_opens", "<COMMENT:20>ab<APP_X1:1:S>c<CALL:4>K1AB<EOR>",
         {Rec{{"comment", "ab"}, {"call", "K1AB"}}}},
        // An exact length (its end followed by blanks or line ends, then a
        // well-formed tag or the end of the file) holds tag text as value text.
        {"exact_length_keeps_end_of_record_text", "<COMMENT:14>see <eor> here<CALL:4>K1AB<EOR>",
         {Rec{{"comment", "see <eor> here"}, {"call", "K1AB"}}}},
        {"exact_length_keeps_field_text", "<call:4>K1AB<comment:15>x<call:4>W1AW y<eor>\r\n",
         {Rec{{"call", "K1AB"}, {"comment", "x<call:4>W1AW y"}}}},
        {"exact_length_keeps_end_of_header_text", "<NAME:7>a<eoh>b<CALL:4>K1AB<EOR>",
         {Rec{{"name", "a<eoh>b"}, {"call", "K1AB"}}}},
        {"exact_length_keeps_html", "<NAME:10><b>Bob</b><CALL:4>K1AB<EOR>",
         {Rec{{"name", "<b>Bob</b>"}, {"call", "K1AB"}}}},
        {"exact_length_keeps_a_typed_tag_at_the_value_start", "<QSL_VIA:12><APP_X:1:S>y<CALL:4>K1AB<EOR>",
         {Rec{{"qsl_via", "<APP_X:1:S>y"}, {"call", "K1AB"}}}},
        {"exact_length_then_line_end_and_blanks", "<COMMENT:7>a<eor>b\r\n \t<EOR>", {Rec{{"comment", "a<eor>b"}}}},
        // A length that swallows a record end must leave a record that goes
        // on to an end of its own; otherwise the record end is read.
        {"length_swallowing_the_record_end_then_the_end_of_the_file_is_cut", "<CALL:4>K1AB<COMMENT:7>a<eor>b",
         {Rec{{"call", "K1AB"}, {"comment", "a"}}}},
        {"length_too_long_by_a_record_end_at_the_end_of_the_file", "<comment:10>abc<eor>\r\n",
         {Rec{{"comment", "abc"}}}},
        {"length_too_long_by_a_record_end_then_the_next_record", "<call:4>K1AB<comment:10>hello<eor>\r\n<call:4>W1AW<eor>\r\n",
         {Rec{{"call", "K1AB"}, {"comment", "hello"}}, Rec{{"call", "W1AW"}}}},
        {"length_too_long_by_a_record_end_before_a_backup_record",
         "<qso_date:8>20240101<call:4>K1AB<comment:10>hello<eor>\r\n<qso_date:8>20240102<call:4>W1AW<comment:0><eor>\r\n",
         {Rec{{"qso_date", "20240101"}, {"call", "K1AB"}, {"comment", "hello"}},
          Rec{{"qso_date", "20240102"}, {"call", "W1AW"}}}},
        {"swallowed_record_end_then_new_fields_to_a_record_end_stays_value_text",
         "<call:4>K1AB<comment:9>x<eor>y\r\n<address:3>abc<operator:4>K1OP<eor>\r\n",
         {Rec{{"call", "K1AB"}, {"comment", "x<eor>y\r\n"}, {"address", "abc"}, {"operator", "K1OP"}}}},
        {"exact_length_counts_file_bytes_with_dropped_controls", "<COMMENT:9>a\t<eor>bc<CALL:4>K1AB<EOR>",
         {Rec{{"comment", "a<eor>bc"}, {"call", "K1AB"}}}},
        {"exact_length_keeps_line_breaks_and_tags", "<COMMENT:17>a\r\r\n<eor>\r\n<eoh>b<CALL:4>K1AB<EOR>",
         {Rec{{"comment", "a\r\r\n<eor>\r\n<eoh>b"}, {"call", "K1AB"}}}},
        {"exact_length_is_decided_at_the_first_tag_only", "<COMMENT:14><eor>ab<eor>cd<EOR>",
         {Rec{{"comment", "<eor>ab<eor>cd"}}}},
        {"length_one_short_is_cut_at_the_tag", "<call:4>K1AB<comment:14>x<call:4>W1AW y<eor>",
         {Rec{{"call", "W1AW"}, {"comment", "x"}}}},
        {"length_running_into_text_is_cut_at_the_tag", "<COMMENT:8>ab<eor>cd<CALL:4>K1AB<EOR>",
         {Rec{{"comment", "ab"}}, Rec{{"call", "K1AB"}}}},
        {"length_past_the_end_of_the_file_is_cut_at_the_tag", "<COMMENT:99>ab<eor>cd",
         {Rec{{"comment", "ab"}}}},
        {"exact_length_at_the_window_keeps_tag_text",
         "<COMMENT:65536><eor>" + repeat('x', 65531) + "<CALL:4>K1AB<EOR>",
         {Rec{{"comment", "<eor>" + repeat('x', 65531)}, {"call", "K1AB"}}}},
        {"exact_length_beyond_64_KiB_keeps_tag_text",
         "<COMMENT:65537><eor>" + repeat('x', 65532) + "<CALL:4>K1AB<EOR>",
         {Rec{{"comment", "<eor>" + repeat('x', 65532)}, {"call", "K1AB"}}}},
        {"exact_length_of_80_KB_after_tag_text_keeps_the_record",
         "<call:4>K1AB<comment:80015>see <eor> below" + repeat('r', 80000) + "<address:5>Boston<operator:4>K1OP<eor>\r\n",
         {Rec{{"call", "K1AB"}, {"comment", "see <eor> below" + repeat('r', 80000)}, {"address", "Bosto"},
              {"operator", "K1OP"}}}},
        {"length_beyond_64_KiB_one_short_is_cut_at_the_tag",
         "<COMMENT:65536><eor>" + repeat('x', 65532) + "<CALL:4>K1AB<EOR>",
         {Rec{}, Rec{{"call", "K1AB"}}}},
        // Files of the first versions counted an LF outside the address once,
        // while the file holds CR LF: such a value is read to its end.
        {"old_backup_line_break_counted_once", "<comment:18>line one\r\r\nline two<eor>\r\n",
         {Rec{{"comment", "line one\r\r\nline two"}}}},
        {"old_backup_lone_lf_counted_once", "<name:7>Jim\r\nBob<call:4>K1AB<eor>\r\n",
         {Rec{{"name", "Jim\r\nBob"}, {"call", "K1AB"}}}},
        {"old_backup_two_line_breaks", "<comment:7>a\r\nb\r\nc<eor>", {Rec{{"comment", "a\r\nb\r\nc"}}}},
        {"short_length_without_line_break_stays_short", "<comment:3>abcd<eor>", {Rec{{"comment", "abc"}}}},
        {"old_backup_lone_lf_then_text", "<comment:5>a\r\nbcd<eor>", {Rec{{"comment", "a\r\nbcd"}}}},
        {"short_length_by_more_than_its_line_breaks_stays_short", "<comment:5>a\r\nbcde<eor>",
         {Rec{{"comment", "a\r\nbc"}}}},
        {"line_break_reading_never_runs_over_a_tag", "<comment:3>a\r\n<call:4>K1AB<eor>",
         {Rec{{"comment", "a\r\n"}, {"call", "K1AB"}}}},
        {"lt_after_the_length_always_opens_a_tag", "<CALL:4>K1AB<3 <NAME:3>Bob<EOR>",
         {Rec{{"call", "K1AB"}, {"name", "Bob"}}}},
        {"lt_without_length_always_opens_a_tag", "<CALL:4>K1AB<X><eor>", {Rec{{"call", "K1AB"}}}},
        {"tag_of_256_bytes_inside_a_length_opens",
         "<COMMENT:400>ab<" + repeat('A', 252) + ":1>c<CALL:4>K1AB<EOR>", {Rec{{"comment", "ab"}, {"call", "K1AB"}}}},
        {"tag_of_257_bytes_inside_a_length_is_value_text",
         "<COMMENT:260>ab<" + repeat('A', 253) + ":1>c<CALL:4>K1AB<EOR>",
         {Rec{{"comment", "ab<" + repeat('A', 253) + ":1>c"}, {"call", "K1AB"}}}},

        // --- byte order mark
        {"bom_then_record", "\xEF\xBB\xBF<CALL:4>K1AB<EOR>", {Rec{{"call", "K1AB"}}}},
        {"bom_then_header", "\xEF\xBB\xBF# Log\n<EOH>\n<CALL:4>K1AB<EOR>", {Rec{{"call", "K1AB"}}}},
        {"bom_alone", "\xEF\xBB\xBF", {}},
        {"half_a_bom_is_header_text", "\xEF\xBB<CALL:4>K1AB<EOH><CALL:4>W1AW<EOR>", {Rec{{"call", "W1AW"}}}},
        {"half_a_bom_without_eoh_is_read_as_records", "\xEF\xBB<CALL:4>K1AB<EOR>", {Rec{{"call", "K1AB"}}}},
        {"bom_later_in_the_file_is_ignored_text", "<CALL:4>K1AB<EOR>\xEF\xBB\xBF<CALL:4>W1AW<EOR>",
         {Rec{{"call", "K1AB"}}, Rec{{"call", "W1AW"}}}},

        // --- UTF-8 lengths
        {"utf8_character_counted_lengths", "<NAME:4>José<QTH:6>Málaga<CALL:4>EA7X<TIME_ON:4>1200<EOR>",
         {Rec{{"name", "José"}, {"qth", "Málaga"}, {"call", "EA7X"}, {"time_on", "1200"}}}},
        {"utf8_byte_counted_lengths_stay", "<NAME:5>José<QTH:7>Málaga<CALL:4>EA7X<EOR>",
         {Rec{{"name", "José"}, {"qth", "Málaga"}, {"call", "EA7X"}}}},
        {"utf8_byte_counted_before_line_end", "<qth:12>Petäjävesi\n<call:4>OH6X\n<eor>",
         {Rec{{"qth", "Petäjävesi"}, {"call", "OH6X"}}}},
        {"utf8_character_counted_with_blank_inside", "<NAME:10>José Pérez<CALL:4>EA7X<EOR>",
         {Rec{{"name", "José Pérez"}, {"call", "EA7X"}}}},
        {"utf8_bytes_end_inside_char_before_comment", "<NAME:4>José Smith<EOR>", {Rec{{"name", "José"}}}},
        {"utf8_exact_bytes_before_blank_stay", "<NAME:5>José Smith<EOR>", {Rec{{"name", "José"}}}},
        {"utf8_glued_text_keeps_byte_reading", "<NAME:5>Joséxyz<EOR>", {Rec{{"name", "José"}}}},
        {"utf8_cut_char_completed_when_tag_comes_first", "<NAME:3>éé<CALL:4>EA7X<EOR>",
         {Rec{{"name", "éé"}, {"call", "EA7X"}}}},
        {"utf8_cut_char_takes_character_reading", "<NAME:3>éééé<EOR>", {Rec{{"name", "ééé"}}}},
        {"utf8_lead_byte_not_completed_stays_cut", "<NAME:4>Jos\xC3<CALL:4>EA7X<EOR>",
         {Rec{{"name", "Jos\xC3"}, {"call", "EA7X"}}}},
        {"utf8_invalid_elsewhere_keeps_byte_rule", "<NAME:4>\xe9t\xc3\xa9s<EOR>", {Rec{{"name", "\xe9t\xc3\xa9"}}}},
        {"utf8_character_count_of_2100_cjk_characters",
         "<COMMENT:2100>" + repeat_text("\xE6\xBC\xA2", 2100) + "<CALL:4>K1AB<EOR>",
         {Rec{{"comment", repeat_text("\xE6\xBC\xA2", 2100)}, {"call", "K1AB"}}}},
        {"utf8_character_count_of_4097_cyrillic_characters",
         "<COMMENT:4097>" + repeat_text("\xD0\x96", 4097) + "<EOR>\r\n",
         {Rec{{"comment", repeat_text("\xD0\x96", 4097)}}}},
        {"utf8_character_count_of_40000_cyrillic_characters_then_a_line_end",
         "<COMMENT:40000>" + repeat_text("\xD0\x96", 40000) + "\r\n<EOR>",
         {Rec{{"comment", repeat_text("\xD0\x96", 40000)}}}},
        {"utf8_overlong_is_not_utf8", "<NAME:2>\xC0\xAFx<EOR>", {Rec{{"name", "\xC0\xAF"}}}},
        {"utf8_surrogate_is_not_utf8", "<NAME:1>\xED\xA0\x80<EOR>", {Rec{{"name", "\xED"}}}},
        {"utf8_four_byte_character", "<NAME:3>a\xF0\x9F\x98\x80" "b<EOR>", {Rec{{"name", "a\xF0\x9F\x98\x80" "b"}}}},
        {"utf8_dropped_tab_inside_the_extension", "<QTH:6>Málag\ta<CALL:4>EA7X<EOR>",
         {Rec{{"qth", "Málaga"}, {"call", "EA7X"}}}},
        {"utf8_dropped_tab_inside_a_cut_char", "<NAME:4>Jos\xC3\t\xA9<EOR>", {Rec{{"name", "José"}}}},
        {"utf8_extension_crosses_lt_that_is_no_tag", "<COMMENT:5>né <3<CALL:4>EA7X<EOR>",
         {Rec{{"comment", "né <3"}, {"call", "EA7X"}}}},
        {"utf8_extension_keeps_line_breaks", "<ADDRESS:12>Straße\r\nBonn<EOR>", {Rec{{"address", "Straße\r\nBonn"}}}},
        {"utf8_valid_text_before_a_tag_reads_as_bytes", "<NAME:5>JosÃ<QTH:3>Ulm<EOR>",
         {Rec{{"name", "JosÃ"}, {"qth", "Ulm"}}}},

        // --- the 32-bit length limit
        {"length_2147483647_is_fine", "<CALL:2147483647>K1AB<EOR>", {Rec{{"call", "K1AB"}}}},
        {"length_2147483648_throws", "<CALL:4>K1AB<EOR>\r\n<CALL:2147483648>K", {Rec{{"call", "K1AB"}}},
         "'2147483648' is not a valid integer value"},
        {"length_overflow_message_keeps_leading_zeros_and_drops_blanks", "<CALL:0021474 83648>K", {},
         "'002147483648' is not a valid integer value"},
        {"length_overflow_with_many_digits", "<CALL:" + repeat('9', 30) + ">K", {},
         "'" + repeat('9', 30) + "' is not a valid integer value"},
        {"length_overflow_tested_at_gt_inside_value", "<CALL:99999999999>>", {},
         "'99999999999' is not a valid integer value"},
        {"length_overflow_tested_at_lt_that_is_no_tag", "<CALL:99999999999><3", {},
         "'99999999999' is not a valid integer value"},
        {"length_overflow_not_tested_before_a_tag", "<CALL:99999999999>\t<NAME:3>Bob<EOR>", {Rec{{"name", "Bob"}}}},
        {"length_overflow_in_unknown_tag_throws_too", "<APP_X:4294967296>abc", {},
         "'4294967296' is not a valid integer value"},

        // --- a whole backup record as the writer produces it
        {"backup_record_of_22_fields",
         "<qso_date:8>20240131<time_on:6>142500<call:5>DL1AB<name:4>Hans<rst_sent:3>599<rst_rcvd:3>579"
         "<mode:3>PKT<band:3>20M<dxcc:3>230<freq:6>14.074<qth:6>Berlin<state:0><cnty:0><gridsquare:6>JO62QM"
         "<qsl_sent:1>Y<qsl_rcvd:1>N<comment:19>worked him <3 times<address:21>Elm Road 11\r\r\nBoston1"
         "<net:0><operator:5>K1ABC<qsl_via:6>bureau<qsl_message:7>TNX QSO<eor>\r\n"
         "<qso_date:8>20240201<time_on:6>000000<call:4>W1AW<name:0><rst_sent:0><rst_rcvd:0><mode:0><band:0>"
         "<dxcc:0><freq:0><qth:0><state:0><cnty:0><gridsquare:0><qsl_sent:0><qsl_rcvd:0><comment:0><eor>\r\n",
         {Rec{{"qso_date", "20240131"}, {"time_on", "142500"}, {"call", "DL1AB"}, {"name", "Hans"},
              {"rst_sent", "599"}, {"rst_rcvd", "579"}, {"mode", "PKT"}, {"band", "20M"}, {"dxcc", "230"},
              {"freq", "14.074"}, {"qth", "Berlin"}, {"gridsquare", "JO62QM"}, {"qsl_sent", "Y"},
              {"qsl_rcvd", "N"}, {"comment", "worked him <3 times"}, {"address", "Elm Road 11\r\r\nBoston1"},
              {"operator", "K1ABC"}, {"qsl_via", "bureau"}, {"qsl_message", "TNX QSO"}},
          Rec{{"qso_date", "20240201"}, {"time_on", "000000"}, {"call", "W1AW"}}}},

        // --- a record's tags in the order of the one before, then ones that
        // only look like them (blanks behind, so a whole tag is always ahead)
        {"same_tags_again_with_a_type_letter",
         "<call:4>K1AB<time_on:4>1200<eor>\r\n<call:4>W1AW<time_on:4:N>1300<eor>\r\n" + repeat(' ', 300),
         {Rec{{"call", "K1AB"}, {"time_on", "1200"}}, Rec{{"call", "W1AW"}, {"time_on", "1300"}}}},
        {"same_tags_again_with_nine_length_digits",
         "<call:4>K1AB<time_on:4>1200<eor>\r\n<call:4>W1AW<time_on:000000004>1300<eor>\r\n" + repeat(' ', 300),
         {Rec{{"call", "K1AB"}, {"time_on", "1200"}}, Rec{{"call", "W1AW"}, {"time_on", "1300"}}}},
        {"same_tags_again_with_ten_length_digits",
         "<call:4>K1AB<time_on:4>1200<eor>\r\n<call:4>W1AW<time_on:0000000004>1300<eor>\r\n" + repeat(' ', 300),
         {Rec{{"call", "K1AB"}, {"time_on", "1200"}}, Rec{{"call", "W1AW"}, {"time_on", "1300"}}}},
        {"same_tags_again_with_a_length_over_the_limit",
         "<call:4>K1AB<time_on:4>1200<eor>\r\n<call:4>W1AW<time_on:2147483648>1300<eor>\r\n" + repeat(' ', 300),
         {Rec{{"call", "K1AB"}, {"time_on", "1200"}}}, "'2147483648' is not a valid integer value"},
        {"same_tags_again_in_capitals",
         "<call:4>K1AB<time_on:4>1200<eor>\r\n<CALL:4>W1AW<TIME_ON:4>1300<eor>\r\n" + repeat(' ', 300),
         {Rec{{"call", "K1AB"}, {"time_on", "1200"}}, Rec{{"call", "W1AW"}, {"time_on", "1300"}}}},
        {"value_ending_at_a_tag_with_a_left_out_last_byte",
         "<call:4>K1AB<comment:8>abcdefg\x7F<call:4>W1AW<eor>\r\n" + repeat(' ', 300),
         {Rec{{"call", "W1AW"}, {"comment", "abcdefg"}}}},
        {"value_ending_at_a_tag_with_a_left_out_byte_in_its_second_word",
         "<call:4>K1AB<comment:12>abcdefgh\x1F" "ijk<call:4>W1AW<eor>\r\n" + repeat(' ', 300),
         {Rec{{"call", "W1AW"}, {"comment", "abcdefghijk"}}}},
        {"value_ending_at_a_tag_with_a_record_end_inside_that_is_no_value_text",
         "<call:4>K1AB<comment:19>ab<eor><call:4>N0XX<call:4>W1AW<eor>\r\n" + repeat(' ', 300),
         {Rec{{"call", "K1AB"}, {"comment", "ab"}}, Rec{{"call", "W1AW"}}}},
    };
    return table;
}

class ReaderTable : public testing::TestWithParam<Case> {};

void expect_outcome(const Case& c, const Outcome& got, const std::string& how) {
    EXPECT_EQ(got.records, c.records) << how << "\ngot:\n" << show(got.records) << "want:\n" << show(c.records);
    EXPECT_EQ(got.counted_records, c.records.size()) << how;
    EXPECT_EQ(got.error, c.error) << how;
    if (c.error.empty()) {
        EXPECT_EQ(got.counted_bytes, c.input.size()) << how;
    }
}

TEST_P(ReaderTable, FromMemoryInOnePiece) {
    const Case& c = GetParam();
    adif::MemoryByteSource source(c.input);
    expect_outcome(c, read_through(source), "one piece");
}

TEST_P(ReaderTable, FromSourcesOfOneToSevenBytesPerRead) {
    const Case& c = GetParam();
    for (unsigned phase = 0; phase < 7; ++phase) {
        test::TrickleSource source(c.input, true, phase);
        expect_outcome(c, read_through(source), "chunk cycle starting at " + std::to_string(phase + 1));
    }
}

TEST_P(ReaderTable, FromAPipeThatCannotRewind) {
    const Case& c = GetParam();
    for (unsigned phase = 0; phase < 7; phase += 3) {
        test::TrickleSource source(c.input, false, phase);
        expect_outcome(c, read_through(source), "pipe, chunk cycle starting at " + std::to_string(phase + 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReaderTable, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// --- what the slots carry besides their text

TEST(AdifReaderSlots, DeclaredLengthOfTheLastStoredField) {
    const std::string input =
        "<CALL:4>K1AB<NAME:>x<QTH:000><COMMENT:99999999999><NAME:5>José<EOR>"
        "<CALL:4>W1AW<EOR>";
    adif::MemoryByteSource source(input);
    RecordingSink sink;
    adif::AdifReader reader(source, sink);
    reader.read_all();
    ASSERT_EQ(sink.declared.size(), 2u);
    const auto& first = sink.declared[0];
    EXPECT_EQ(first[position(Column::Callsign)], 4);
    EXPECT_EQ(first[position(Column::Name)], 5);  // the later NAME, not the one without digits
    EXPECT_EQ(first[position(Column::City)], 0);
    EXPECT_EQ(first[position(Column::Remarks)], 99999999999);
    EXPECT_EQ(first[position(Column::Date)], 0);
    EXPECT_EQ(sink.records[0].at("name"), "José");
    const auto& second = sink.declared[1];
    EXPECT_EQ(second[position(Column::Callsign)], 4);
    EXPECT_EQ(second[position(Column::Name)], 0);  // emptied with the record
    EXPECT_EQ(second[position(Column::Remarks)], 0);
}

TEST(AdifReaderSlots, TagWithoutDigitsRecordsMinusOne) {
    adif::MemoryByteSource source("<NAME:>x<EOR>");
    RecordingSink sink;
    adif::AdifReader reader(source, sink);
    reader.read_all();
    ASSERT_EQ(sink.declared.size(), 1u);
    EXPECT_EQ(sink.declared[0][position(Column::Name)], -1);
}

TEST(AdifReaderSlots, CapturedValuesClearKeepsStorage) {
    adif::CapturedValues v;
    v[Column::Address] = std::string(1000, 'x');
    v.declared_length[position(Column::Address)] = 1000;
    const std::size_t cap = v[Column::Address].capacity();
    v.clear();
    EXPECT_TRUE(v[Column::Address].empty());
    EXPECT_EQ(v[Column::Address].capacity(), cap);
    EXPECT_EQ(v.declared_length[position(Column::Address)], 0);
    EXPECT_EQ(&v[Column::Callsign], &v.slots[2]);
}

// --- the sink

class ThrowingSink final : public adif::RecordSink {
public:
    void store_record(adif::CapturedValues& values) override {
        calls.push_back(values[Column::Callsign]);
        if (calls.size() == 2) throw std::runtime_error("store failed");
    }
    std::vector<std::string> calls;
};

TEST(AdifReaderSink, ExceptionFromTheSinkEndsTheReading) {
    adif::MemoryByteSource source("<CALL:4>K1AB<EOR><CALL:4>W1AW<EOR><CALL:4>N0XX<EOR>");
    ThrowingSink sink;
    adif::AdifReader reader(source, sink);
    EXPECT_THROW(reader.read_all(), std::runtime_error);
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"K1AB", "W1AW"}));
}

// The sink may change the slots; the reader empties them once it returns.
class ScribblingSink final : public adif::RecordSink {
public:
    void store_record(adif::CapturedValues& values) override {
        values_seen.push_back(values[Column::Callsign]);
        values[Column::Callsign] = "scribbled by the sink";
    }
    std::vector<std::string> values_seen;
};

TEST(AdifReaderSink, SlotsAreEmptiedAfterTheSinkReturns) {
    const std::string input = "<CALL:4>K1AB<EOR><NAME:3>Bob<EOR>";
    adif::MemoryByteSource source(input);
    ScribblingSink sink;
    adif::AdifReader reader(source, sink);
    reader.read_all();
    EXPECT_EQ(sink.values_seen, (std::vector<std::string>{"K1AB", ""}));
}

// Writes `input` to a file and reads it through the file source.
adif::ReaderStats read_from_a_file(const std::string& input, RecordingSink& sink) {
    test::TempDir dir("adif-reader");
    const std::string path = dir.file("input.adi");
    test::write_file(path, input);
    auto source = adif::FileByteSource::open(path);
    if (!source) throw std::runtime_error("cannot open " + path);
    adif::AdifReader reader(*source, sink);
    reader.read_all();
    return reader.stats();
}

// --- what the input held after its last record end

TEST(AdifReaderEnd, FieldsOfAnUnfinishedRecordAreCounted) {
    struct C {
        std::string input;
        std::uint64_t unfinished;
    };
    const std::vector<C> table = {
        {"", 0},
        {"<call:4>K1AB<eor>\r\n", 0},
        {"<call:4>K1AB<eor>\r\n  text between records\r\n", 0},
        {"<call:4>K1AB<eor>\r\n<", 0},
        {"<call:4>K1AB<eor>\r\n<call:4>W1AW<qso_date:8>2024", 2},
        {"<call:4>K1AB<eor>\r\n<call:4>W1AW<EO", 1},
        {"<call:4>K1AB<eor>\r\n<app_x:1>y", 1},
        {"<call:4>K1AB<comment:5>a<eor>", 0},  // an inexact length is cut at the end of record
        {"Log\r\n<EOH>\r\n<call:4>K1AB", 1},
        {"Log\r\n<EOH>\r\n", 0},
        {"no header, no record", 0},
        {" <call:4>K1AB<eor><call:4>W1AW", 1},  // read again as records
    };
    for (const C& c : table) {
        for (unsigned phase = 0; phase < 7; ++phase) {
            test::TrickleSource source(c.input, true, phase);
            RecordingSink sink;
            adif::AdifReader reader(source, sink);
            reader.read_all();
            EXPECT_EQ(reader.stats().unfinished_fields, c.unfinished) << c.input;
        }
    }
}

TEST(AdifReaderEnd, FileWithoutHeaderOrEohIsReadAgainFromItsStart) {
    // Large enough that the first reading runs through several blocks.
    std::string input = "\r\n";
    constexpr int kRecords = 30000;
    for (int i = 0; i < kRecords; ++i) input += "<call:6>K" + std::to_string(10000 + i) + "<comment:6>a<b> x<eor>\r\n";
    RecordingSink sink;
    const adif::ReaderStats stats = read_from_a_file(input, sink);
    ASSERT_EQ(sink.records.size(), static_cast<std::size_t>(kRecords));
    EXPECT_TRUE(stats.read_again_as_records);
    EXPECT_EQ(stats.bytes, input.size());
    EXPECT_EQ(sink.records.back().at("call"), "K" + std::to_string(10000 + kRecords - 1));
    EXPECT_EQ(sink.records.back().at("comment"), "a<b> x");
}

// A file without a header whose first record end lies beyond the bytes the
// header phase keeps is read again from the source: a pipe cannot be, and
// says so instead of passing for a file without records.
TEST(AdifReaderEnd, LongHeaderlessStartFromAPipeIsAnError) {
    const std::string input = " " + std::string(3 << 20, 'x') + "<call:4>K1AB<eor>\r\n";
    {
        test::TrickleSource file(input, true);
        EXPECT_EQ(read_through(file).records, (std::vector<Rec>{Rec{{"call", "K1AB"}}}));
    }
    test::TrickleSource pipe(input, false);
    RecordingSink sink;
    adif::AdifReader reader(pipe, sink);
    EXPECT_THROW(reader.read_all(), EInOutError);
    EXPECT_TRUE(sink.records.empty());
}

// --- large inputs at the real block size

TEST(AdifReaderLarge, ValueSpanningSeveralBlocks) {
    const std::string big(3 * 1024 * 1024 + 17, 'Q');
    const std::string input = "<COMMENT:" + std::to_string(big.size()) + ">" + big + "<CALL:4>K1AB<EOR>";
    adif::MemoryByteSource source(input);
    RecordingSink sink;
    adif::AdifReader reader(source, sink);
    reader.read_all();
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0].at("comment"), big);
    EXPECT_EQ(sink.records[0].at("call"), "K1AB");
}

TEST(AdifReaderLarge, ManyRecordsFromAFile) {
    // Records of varying size, so that tags, values with "<" and UTF-8
    // values straddle the block ends at many offsets.
    std::string input = "Generated\n<EOH>\n";
    constexpr int kRecords = 40000;
    for (int i = 0; i < kRecords; ++i) {
        std::string call = "K";
        call += std::to_string(i);
        const std::string remark = std::string(static_cast<std::size_t>(i % 37), 'r') + "<3";
        input += "<call:" + std::to_string(call.size()) + ">" + call + "<comment:" + std::to_string(remark.size()) +
                 ">" + remark + "<name:4>José<time_on:4>1200<eor>\r\n";
    }
    RecordingSink sink;
    const adif::ReaderStats stats = read_from_a_file(input, sink);
    ASSERT_EQ(sink.records.size(), static_cast<std::size_t>(kRecords));
    EXPECT_EQ(stats.records, static_cast<std::uint64_t>(kRecords));
    EXPECT_EQ(stats.bytes, input.size());
    for (int i = 0; i < kRecords; ++i) {
        const Rec& r = sink.records[static_cast<std::size_t>(i)];
        ASSERT_EQ(r.at("call"), std::string("K").append(std::to_string(i))) << i;
        ASSERT_EQ(r.at("comment"), std::string(static_cast<std::size_t>(i % 37), 'r') + "<3") << i;
        ASSERT_EQ(r.at("name"), "José") << i;
    }
}

// --- the file source

TEST(FileByteSourceTest, ReadsAFileAndEndsWithZero) {
    test::TempDir dir("byte-source");
    const std::string path = dir.file("log.adi");
    const std::string bytes = "<call:4>K1AB<eor>\r\n\0\xff"s;
    test::write_file(path, bytes);
    auto source = adif::FileByteSource::open(path);
    ASSERT_TRUE(source.has_value());
    EXPECT_EQ(source->path(), path);
    std::string got;
    char buf[5];
    for (std::size_t n; (n = source->read(buf, sizeof buf)) != 0;) got.append(buf, n);
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(source->read(buf, sizeof buf), 0u);
}

TEST(FileByteSourceTest, MovedSourceKeepsReading) {
    test::TempDir dir("byte-source");
    const std::string path = dir.file("log.adi");
    test::write_file(path, "abcdef");
    auto opened = adif::FileByteSource::open(path);
    ASSERT_TRUE(opened.has_value());
    char buf[3];
    ASSERT_EQ(opened->read(buf, 3), 3u);
    adif::FileByteSource moved = std::move(*opened);
    EXPECT_EQ(opened->read(buf, 3), 0u);  // the moved-from source owns nothing
    ASSERT_EQ(moved.read(buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "def");
}

TEST(FileByteSourceTest, MissingFileOrDirectoryGivesNothing) {
    test::TempDir dir("byte-source");
    EXPECT_FALSE(adif::FileByteSource::open(dir.file("absent.adi")).has_value());
    EXPECT_FALSE(adif::FileByteSource::open(dir.path().string()).has_value());
}

TEST(FileByteSourceTest, ReadErrorThrowsNamingThePath) {
    // Offset 0 of a process's memory is never mapped: reading it fails with EIO.
    auto source = adif::FileByteSource::open("/proc/self/mem");
    if (!source) GTEST_SKIP() << "/proc/self/mem cannot be opened here";
    char buf[16];
    try {
        source->read(buf, sizeof buf);
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("/proc/self/mem"), std::string::npos) << what;
#ifdef _WIN32
        // Under wine the Linux file is reachable too; the reason is the
        // system's own text, in the system's language.
        const std::string prefix = "Error reading /proc/self/mem: ";
        EXPECT_EQ(what.rfind(prefix, 0), 0u) << what;
        EXPECT_GT(what.size(), prefix.size()) << what;
#else
        EXPECT_NE(what.find("Input/output error"), std::string::npos) << what;
#endif
        EXPECT_STREQ(e.class_name(), "EInOutError");
    }
}

TEST(FileByteSourceTest, ReaderPassesOnTheReadError) {
    auto source = adif::FileByteSource::open("/proc/self/mem");
    if (!source) GTEST_SKIP() << "/proc/self/mem cannot be opened here";
    RecordingSink sink;
    adif::AdifReader reader(*source, sink);
    EXPECT_THROW(reader.read_all(), EInOutError);
}

TEST(MemoryByteSourceTest, HandsOutTheBytesInPieces) {
    const std::string bytes = "0123456789";
    adif::MemoryByteSource source(bytes);
    char buf[4];
    std::string got;
    std::vector<std::size_t> sizes;
    for (std::size_t n; (n = source.read(buf, sizeof buf)) != 0;) {
        got.append(buf, n);
        sizes.push_back(n);
    }
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{4, 4, 2}));
}

}  // namespace
}  // namespace qso
