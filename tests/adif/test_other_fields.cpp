// Fields with no slot handed to the sink's other_field(): each with its
// name as written and its value as read, in order, with the record they
// belong to, before its store_record(); never a header's, never those of a
// record cut off by the end of the file. Every case is read from memory in
// one piece and through sources of 1 to 7 bytes per read.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "adif/adif_reader.h"
#include "adif/byte_source.h"
#include "fuzz/invariants.h"
#include "tests/support/trickle_source.h"

namespace qso {
namespace {

using Others = std::vector<std::pair<std::string, std::string>>;

// Other fields arrive before their record's store_record(): the sink holds
// them until then, and what it still holds at the end belongs to no stored
// record.
class OtherFieldSink final : public adif::RecordSink {
public:
    void other_field(std::string_view name, std::string_view value) override {
        pending.emplace_back(std::string(name), std::string(value));
    }
    void store_record(adif::CapturedValues& values) override {
        records.push_back(std::move(pending));
        pending.clear();
        calls.push_back(values[Column::Callsign]);
    }
    std::vector<Others> records;
    std::vector<std::string> calls;
    Others pending;
};

struct Read {
    std::vector<Others> records;
    std::vector<std::string> calls;
    Others pending;
};

Read read_all_of(adif::ByteSource& source) {
    OtherFieldSink sink;
    adif::AdifReader reader(source, sink);
    reader.read_all();
    return {sink.records, sink.calls, sink.pending};
}

// Reads `input` in one piece and in small pieces: the same every time.
Read read_every_way(const std::string& input) {
    adif::MemoryByteSource memory(input);
    const Read first = read_all_of(memory);
    for (std::size_t start = 0; start < 7; start += 3) {
        test::TrickleSource trickle(input, true, start);
        const Read again = read_all_of(trickle);
        EXPECT_EQ(again.records, first.records) << "pieces from " << start;
        EXPECT_EQ(again.calls, first.calls) << "pieces from " << start;
        EXPECT_EQ(again.pending, first.pending) << "pieces from " << start;
    }
    return first;
}

// --- every kind of field with no slot, at every place in a record

struct OtherKind {
    std::string name;
    std::string field;  // as written in the file
    std::string want_name;
    std::string want_value;
};

void PrintTo(const OtherKind& k, std::ostream* os) { *os << k.name; }

std::string long_name() { return "a_name_of_forty_bytes_and_a_blank_in_it x"; }

std::vector<OtherKind> other_kinds() {
    return {
        {"typed", "<sig_info:6:S>K-0001", "sig_info", "K-0001"},
        {"typed_upper_case", "<SIG_INFO:6:S>K-0001", "SIG_INFO", "K-0001"},
        {"odd_case", "<Station_CallSign:5>K1ABC", "Station_CallSign", "K1ABC"},
        {"no_length", "<my_note:>not captured", "my_note", ""},
        {"no_length_typed", "<my_note::S>not captured", "my_note", ""},
        {"zero_length", "<contest_id:0>", "contest_id", ""},
        {"application_field", "<APP_N1MM_EXCHANGE1:3>599", "APP_N1MM_EXCHANGE1", "599"},
        {"application_field_of_ours_we_do_not_know", "<APP_QSOTOOLS_NOSUCH:2>ab", "APP_QSOTOOLS_NOSUCH", "ab"},
        {"userdef_name", "<SweaterSize:1:E>M", "SweaterSize", "M"},
        {"value_with_line_breaks_and_colons", "<app_x_note:8>a:b\r\nc>d", "app_x_note", "a:b\r\nc>d"},
        {"value_with_text_that_is_no_tag", "<app_x_html:9><b>hi</b>", "app_x_html", "<b>hi</b>"},
        {"value_cut_short_by_its_length", "<app_x_cut:3>abcdef", "app_x_cut", "abc"},
        {"accented_value", "<app_x_qth:6>M\xC3\xA1laga", "app_x_qth", "M\xC3\xA1laga"},
        {"tab_left_out", "<app_x_tab:3>a\tbc", "app_x_tab", "abc"},
        {"leading_zeros", "<app_x_zero:003>xyz", "app_x_zero", "xyz"},
        {"name_that_is_no_name", "<my field:2>ab", "my field", "ab"},
        {"name_longer_than_the_prefix", "<" + long_name() + ":2>ab", long_name(), "ab"},
        {"name_starting_like_a_known_one", "<CALLSIGN:4>W1AW", "CALLSIGN", "W1AW"},
        {"name_ending_like_a_known_one", "<MY_CALL:4>W1AW", "MY_CALL", "W1AW"},
    };
}

// The known fields of a record, between which the other field is put.
const std::vector<std::string> kKnown = {"<call:4>K1AB", "<qso_date:8>20240101", "<time_on:4>1200", "<mode:3>SSB"};

std::string record_with(const std::string& call, const std::vector<std::pair<std::size_t, std::string>>& extra) {
    std::string r;
    for (std::size_t i = 0; i <= kKnown.size(); ++i) {
        for (const auto& [at, field] : extra) {
            if (at == i) r += field;
        }
        if (i < kKnown.size()) r += i == 0 ? "<call:4>" + call : kKnown[i];
    }
    return r + "<eor>\r\n";
}

class OtherFields : public testing::TestWithParam<OtherKind> {};

// In each place of a record: handed over with that record only, in the
// order of the file, and the record's known fields are read as ever.
TEST_P(OtherFields, HandedOverWithTheirRecordInEveryPlace) {
    const OtherKind& k = GetParam();
    const std::pair<std::string, std::string> want{k.want_name, k.want_value};
    for (std::size_t at = 0; at <= kKnown.size(); ++at) {
        const std::string second = "<app_x_second:2>zz";
        const std::string input = record_with("K1AA", {{at, k.field}}) + record_with("K1BB", {}) +
                                  record_with("K1CC", {{at, k.field}, {kKnown.size() - at, second}}) +
                                  record_with("K1DD", {{at, k.field}}).substr(0, 40 + at);  // cut off
        const Read r = read_every_way(input);
        ASSERT_EQ(r.calls, (std::vector<std::string>{"K1AA", "K1BB", "K1CC"})) << "at " << at;
        EXPECT_EQ(r.records[0], Others{want}) << "at " << at;
        EXPECT_EQ(r.records[1], Others{}) << "at " << at;
        const std::pair<std::string, std::string> other{"app_x_second", "zz"};
        // Both at the same place come in the order written there.
        EXPECT_EQ(r.records[2], at <= kKnown.size() - at ? (Others{want, other}) : (Others{other, want})) << "at " << at;
        // The record cut off by the end of the file hands over nothing.
        EXPECT_EQ(r.pending, Others{}) << "at " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, OtherFields, testing::ValuesIn(other_kinds()),
                         [](const testing::TestParamInfo<OtherKind>& info) { return info.param.name; });

// --- what is not another field

struct NotCase {
    std::string name;
    std::string input;
    std::vector<Others> records;
    Others pending;
};

void PrintTo(const NotCase& c, std::ostream* os) { *os << c.name; }

class NotOtherFields : public testing::TestWithParam<NotCase> {};

TEST_P(NotOtherFields, Table) {
    const NotCase& c = GetParam();
    const Read r = read_every_way(c.input);
    EXPECT_EQ(r.records, c.records);
    EXPECT_EQ(r.pending, c.pending);
}

using O = Others;

INSTANTIATE_TEST_SUITE_P(Cases, NotOtherFields, testing::Values(
    NotCase{"known_fields_only", "<call:4>K1AB<name:3>Bob<eor>", {O{}}, {}},
    NotCase{"header_fields", "Exported\r\n<adif_ver:5>3.1.4<programid:4>Test<eoh>\r\n<call:4>K1AB<app_x_a:1>a<eor>",
            {O{{"app_x_a", "a"}}}, {}},
    NotCase{"header_fields_of_a_file_that_starts_with_a_tag",
            "<adif_ver:5>3.1.4<PROGRAMID:4>Test<EOH>\r\n<call:4>K1AB<app_x_a:1>a<eor>", {O{{"app_x_a", "a"}}}, {}},
    NotCase{"header_end_tag_with_odd_bytes", "<adif_ver:5>3.1.4<eoh >\r\n<call:4>K1AB<app_x_a:1>a<eor>",
            {O{{"app_x_a", "a"}}}, {}},
    NotCase{"an_end_of_header_tag_after_a_record_drops_nothing",
            "<call:4>K1AB<eor><call:4>K1AC<app_x_a:1>a<eoh><app_x_b:1>b<eor>",
            {O{}, O{{"app_x_a", "a"}, {"app_x_b", "b"}}}, {}},
    NotCase{"record_end_tags_in_any_form", "<call:4>K1AB<EOR:0><call:4>K1AC<eor:1:X>y<call:4>K1AD<Eor >", {O{}, O{}, O{}},
            {}},
    NotCase{"tags_without_a_colon", "<call:4>K1AB<b><app_marker><eor>", {O{}}, {}},
    NotCase{"tag_with_no_name", "<call:4>K1AB<:3>abc<eor>", {O{}}, {}},
    NotCase{"value_dropped_at_a_closing_bracket", "<call:4>K1AB<app_x_a:1>a >b<app_x_b:1>b<eor>",
            {O{{"app_x_b", "b"}}}, {}},
    NotCase{"last_field_cut_off_with_its_record", "<call:4>K1AB<app_x_a:1>a<eor><call:4>K1AC<app_x_b:1>b<app_x_c:1>c",
            {O{{"app_x_a", "a"}}}, {}},
    NotCase{"unfinished_tag_dropped", "<call:4>K1AB<app_x_a:1<app_x_b:1>b<eor>", {O{{"app_x_b", "b"}}}, {}},
    NotCase{"tag_text_inside_an_exact_length_is_value", "<call:4>K1AB<comment:14><app_x_a:1>a b<eor>",
            {O{}}, {}},
    NotCase{"repeated_field_each_time", "<call:4>K1AB<app_x_a:1>a<app_x_a:1>b<APP_X_A:1>c<eor>",
            {O{{"app_x_a", "a"}, {"app_x_a", "b"}, {"APP_X_A", "c"}}}, {}},
    NotCase{"other_field_holding_an_exact_record_end", "<call:4>K1AB<app_x_a:7>x<eor>y<eor>",
            {O{{"app_x_a", "x<eor>y"}}}, {}}),
    [](const testing::TestParamInfo<NotCase>& info) { return info.param.name; });

// --- a sink that does not want them

class SlotsOnlySink final : public adif::RecordSink {
public:
    void store_record(adif::CapturedValues& values) override { calls.push_back(values[Column::Callsign]); }
    std::vector<std::string> calls;
};

// The default other_field() marks the sink; the reading goes on the same.
TEST(OtherFieldsDefault, ASinkThatIgnoresThemReadsTheSame) {
    std::string input;
    for (int i = 0; i < 50; ++i) input += "<call:4>K" + std::to_string(100 + i) + "<app_x_a:1>a<sig_info:2>xy<eor>\r\n";
    adif::MemoryByteSource memory(input);
    SlotsOnlySink sink;
    EXPECT_FALSE(sink.ignores_other_fields());
    adif::AdifReader reader(memory, sink);
    reader.read_all();
    EXPECT_TRUE(sink.ignores_other_fields());
    ASSERT_EQ(sink.calls.size(), 50u);
    EXPECT_EQ(sink.calls.back(), "K149");
}

}  // namespace
}  // namespace qso
