// The two halves of the reader on their own: the tag lexer held to linear
// work whatever a value holds, the value assembler driven by hand, and
// character-counted values that hold tag text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "adif/adif_reader.h"
#include "adif/field_table.h"
#include "adif/byte_source.h"
#include "adif/field_name_table.h"
#include "adif/lookahead_buffer.h"
#include "adif/value_assembler.h"
#include "common/errors.h"
#include "fuzz/invariants.h"

namespace qso {
namespace {

using adif::AdifReader;
using adif::ByteSource;
using adif::CapturedValues;
using adif::Field;
using adif::LookaheadBuffer;
using adif::MemoryByteSource;
using adif::RecordSink;
using adif::ValueAssembler;
using adif::kFieldNames;
using adif::kFields;

class KeepingSink final : public RecordSink {
public:
    void store_record(CapturedValues& values) override { records.push_back(values); }
    std::vector<CapturedValues> records;
};

// A stream in blocks of 64 KiB that cannot be read at an offset, as the
// backup's read-back channel is: a look far ahead must hold the bytes.
class BlockPipe final : public ByteSource {
public:
    explicit BlockPipe(std::string_view bytes) : rest_(bytes) {}
    std::size_t read(char* buf, std::size_t capacity) override {
        const std::size_t n = std::min({capacity, rest_.size(), std::size_t{1} << 16});
        std::memcpy(buf, rest_.data(), n);
        rest_.remove_prefix(n);
        return n;
    }
    bool rewind() override { return false; }

private:
    std::string_view rest_;
};

std::string repeat_to(const std::string& unit, std::size_t bytes) {
    std::string s;
    while (s.size() < bytes) s += unit;
    return s;
}

// --- linear work whatever a value holds

struct LinearCase {
    std::string name;
    std::string unit;      // repeated to fill the value
    std::size_t bytes;     // the value's size
    long extra;            // declared length minus the value's size (0: exact)
    bool pipe;
};

void PrintTo(const LinearCase& c, std::ostream* os) { *os << c.name; }

class LexerWork : public testing::TestWithParam<LinearCase> {};

// Reads `input` whole, from memory or through a pipe in small blocks, into
// `sink`: every byte is read, and none is looked at more than 8 times.
void read_within_bound(const std::string& input, bool through_pipe, KeepingSink& sink) {
    MemoryByteSource memory(input);
    BlockPipe pipe(input);
    AdifReader reader(through_pipe ? static_cast<ByteSource&>(pipe) : memory, sink);
    reader.read_all();
    EXPECT_EQ(reader.stats().bytes, input.size());
    EXPECT_LE(reader.bytes_examined(), 8 * input.size()) << "examined " << reader.bytes_examined() << " of "
                                                         << input.size();
}

// A contact whose remarks hold tag text: every byte is looked at a bounded
// number of times. The reading used to look at the rest of the value again
// at each "<" of it, which took seconds for a megabyte.
TEST_P(LexerWork, StaysWithinAConstantFactorOfTheInput) {
    const LinearCase& c = GetParam();
    const std::string value = repeat_to(c.unit, c.bytes);
    const auto declared = static_cast<long>(value.size()) + c.extra;
    const std::string input =
        "<call:4>K1AB<comment:" + std::to_string(declared) + ">" + value + "<eor>\r\n<call:4>W1AW<eor>\r\n";
    KeepingSink sink;
    read_within_bound(input, c.pipe, sink);
    ASSERT_FALSE(sink.records.empty());
    if (c.extra == 0) {
        ASSERT_EQ(sink.records.size(), 2u);
        EXPECT_EQ(sink.records[0][Column::Remarks], value);
    }
    EXPECT_EQ(sink.records.back()[Column::Callsign], "W1AW");
}

std::vector<LinearCase> linear_cases() {
    std::vector<LinearCase> cases;
    const std::vector<std::pair<std::string, std::string>> units = {
        {"eor", "<eor>"}, {"call", "<call:3>"}, {"heart", "<3 "}, {"eor_crlf", "<eor>\r\n"},
        {"far_length", "<call:999999>"}};
    for (const std::size_t kb : {64, 256, 1024}) {
        for (const auto& [name, unit] : units) {
            for (const bool pipe : {false, true}) {
                const std::string base = name + "_" + std::to_string(kb) + "k" + (pipe ? "_pipe" : "");
                cases.push_back({base + "_exact", unit, kb * 1024, 0, pipe});
                cases.push_back({base + "_seven_too_long", unit, kb * 1024, 7, pipe});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(TagText, LexerWork, testing::ValuesIn(linear_cases()),
                         [](const testing::TestParamInfo<LinearCase>& info) { return info.param.name; });

// Many values, each with tag text at its start and a declared length that
// reaches far ahead, to the same end or to ends spread over the far text,
// where the text ends and yet the length is not exact (the record there runs
// into the end of the file or repeats a field). Each value asks whether its
// length is exact; the reading used to search the whole stretch up to the far
// end again for each of them.
struct FarCase {
    std::string name;
    std::size_t fields;
    std::string head;    // the tag text each value starts with
    std::string filler;  // the far text, after the last field
    std::string tail;    // after the filler, the end of the file
    std::vector<long> extras;  // cycled: how far beyond the filler each length reaches
    bool spread;         // lengths end at the "<" of units of the filler, spread over it
    bool pipe;
    std::size_t records;  // records the file holds
};

void PrintTo(const FarCase& c, std::ostream* os) { *os << c.name; }

class FarLengthWork : public testing::TestWithParam<FarCase> {};

constexpr std::string_view kFarUnit = "<comment:1>x";

TEST_P(FarLengthWork, StaysWithinAConstantFactorOfTheInput) {
    const FarCase& c = GetParam();
    // Lengths are written with eight digits (leading zeros change nothing),
    // so every field has the same size and every offset is known up front.
    const std::string first = "<call:4>K1AB";
    const std::size_t field_size = std::string_view("<comment:00000000>").size() + c.head.size();
    const std::size_t filler_at = first.size() + c.fields * field_size;
    const std::size_t far_end = filler_at + c.filler.size();
    const std::size_t unit = kFarUnit.size() + 1000;  // of far_filler()
    std::string input = first;
    for (std::size_t i = 0; i < c.fields; ++i) {
        const std::size_t value_at = input.size() + field_size - c.head.size();
        std::size_t end = far_end + static_cast<std::size_t>(c.extras[i % c.extras.size()]);
        if (c.spread) end = filler_at + ((i * 7919) % (c.filler.size() / unit)) * unit;
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08zu", end - value_at);
        input += "<comment:" + std::string(digits) + ">" + c.head;
    }
    input += c.filler + c.tail;
    KeepingSink sink;
    read_within_bound(input, c.pipe, sink);
    // No length was exact: each value ends at its tag text.
    ASSERT_EQ(sink.records.size(), c.records);
    // A value that starts with a field tag is cut there, and the tag read.
    EXPECT_EQ(sink.records[0][Column::Callsign], c.head.starts_with("<call") ? "abc" : "K1AB");
    EXPECT_EQ(sink.records[0][Column::Remarks], "");
}

std::string far_filler(std::size_t bytes) {
    // Units of a field the records already have and text: the text ends
    // before each, and a record read on from there repeats that field.
    return repeat_to(std::string(kFarUnit) + std::string(1000, 'y'), bytes);
}

std::vector<FarCase> far_cases() {
    std::vector<FarCase> cases;
    const std::size_t mb = std::size_t{1} << 20;
    const std::string blanks(128, ' ');
    for (const bool pipe : {false, true}) {
        const std::string how = pipe ? "_pipe" : "";
        // Each value begins with a record end: a record each.
        cases.push_back({"record_ends_to_the_file_end" + how, 2000, "<eor>\r\n", std::string(mb, 'x'), "", {0},
                         false, pipe, 2000});
        cases.push_back({"record_ends_too_long_by_various_amounts" + how, 2000, "<eor>\r\n", std::string(mb, 'x'),
                         blanks, {0, 1, 7, 64, 100, 127}, false, pipe, 2000});
        // Field tags in the values, one record end far ahead: one record.
        cases.push_back({"field_tags_one_far_record_end" + how, 2000, "<call:3>abc", std::string(mb, 'x') + "<eor>",
                         blanks, {0, 3, 50}, false, pipe, 1});
        // Lengths that end all over the far text, near and far in turn.
        cases.push_back({"record_ends_to_ends_spread_over_the_far_text" + how, 2000, "<eor>\r\n", far_filler(mb),
                         "<eor>", {0}, true, pipe, 2001});
        // The record after the far end has many fields before it repeats one.
        std::string walk;
        for (int f = 0; f < 250; ++f) walk += "\r\n<app_x_f" + std::to_string(f) + ":1>z";
        cases.push_back({"record_ends_then_a_long_record" + how, 2000, "<eor>\r\n", std::string(mb, 'x'),
                         walk + std::string(kFarUnit) + "<eor>", {0}, false, pipe, 2001});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(TagText, FarLengthWork, testing::ValuesIn(far_cases()),
                         [](const testing::TestParamInfo<FarCase>& info) { return info.param.name; });

// --- character-counted lengths around tag text

struct CharCase {
    std::string name;
    std::string value;  // UTF-8; its length is written as its number of characters
    std::string after;  // what follows the value
};

void PrintTo(const CharCase& c, std::ostream* os) { *os << c.name; }

std::size_t characters(const std::string& s) {
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char ch) { return (ch & 0xC0) != 0x80; }));
}

class CharacterCountedTagText : public testing::TestWithParam<CharCase> {};

TEST_P(CharacterCountedTagText, ValueComesBackWhole) {
    const CharCase& c = GetParam();
    const std::string input = "<call:4>EA7X<comment:" + std::to_string(characters(c.value)) + ">" + c.value + c.after +
                              "<eor>\r\n<call:4>W1AW<eor>\r\n";
    for (const int how : {0, 1}) {
        KeepingSink sink;
        MemoryByteSource memory(input);
        BlockPipe pipe(input);
        AdifReader reader(how == 0 ? static_cast<ByteSource&>(memory) : pipe, sink);
        reader.read_all();
        ASSERT_EQ(sink.records.size(), 2u) << how;
        EXPECT_EQ(sink.records[0][Column::Remarks], c.value) << how;
        EXPECT_EQ(sink.records[0][Column::Callsign], "EA7X") << how;
        EXPECT_EQ(sink.records[1][Column::Callsign], "W1AW") << how;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CharacterCountedTagText, testing::Values(
    CharCase{"eor_at_the_start", "<eor> café", ""},
    CharCase{"eor_in_the_middle", "José <eor> Pérez", ""},
    CharCase{"eor_at_the_end", "Málaga <eor>", ""},
    CharCase{"field_tag_at_the_start", "<call:4>W1AW señor", ""},
    CharCase{"field_tag_in_the_middle", "über <call:4>W1AW straße", ""},
    CharCase{"field_tag_at_the_end", "ñandú <name:3>Bob", ""},
    CharCase{"multibyte_only_before", "ééééé <eor> x", ""},
    CharCase{"multibyte_only_after", "x <eor> ééééé", ""},
    CharCase{"four_byte_characters_around", "\xF0\x9F\x98\x80<eor>\xF0\x9F\x98\x80", ""},
    CharCase{"byte_limit_falls_after_the_tag", "éééééé<eor>", ""},
    CharCase{"two_tags", "ä<eor>ö<call:4>K1AB ü", ""},
    CharCase{"line_breaks_and_tags", "Straße\r\n<eor>\r\nBonn", ""},
    CharCase{"then_blanks_before_the_next_tag", "né <eor> fin", "  \r\n"},
    CharCase{"cyrillic_pasted_record", repeat_to("Ж<call:4>UA1A<eor>\r\n", 5000), ""}));

// A character reading over tag text that swallows a record end must leave
// a record that goes on to an end of its own: one that runs over the end of
// the file is not taken, and the value is cut at the tag as before.
TEST(CharacterCountedTagText, ReadingThatSwallowsTheLastRecordEndIsNotTaken) {
    const std::string input = "<call:4>EA7X<comment:7>né<eor>x";
    KeepingSink sink;
    MemoryByteSource memory(input);
    AdifReader reader(memory, sink);
    reader.read_all();
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0][Column::Remarks], "né");
}

// --- the value assembler driven by hand

struct AssemblerStep {
    enum Kind { Field, Bytes, Store, Drop, End } kind;
    std::string text;  // Field: the tag name (or "" for none), Bytes: the bytes
    std::string digits = {};  // Field: the length digits
};

struct AssemblerCase {
    std::string name;
    std::vector<AssemblerStep> steps;
    std::vector<std::map<Column, std::string>> records;
    std::vector<std::map<Column, std::int64_t>> lengths = {};
};

void PrintTo(const AssemblerCase& c, std::ostream* os) { *os << c.name; }

class AssemblerTable : public testing::TestWithParam<AssemblerCase> {};

TEST_P(AssemblerTable, Records) {
    const AssemblerCase& c = GetParam();
    KeepingSink sink;
    ValueAssembler values(sink);
    // Nothing to look ahead at: every decision sees the end of the input.
    MemoryByteSource none("");
    LookaheadBuffer in(none, 64, 64);
    in.refill();
    std::uint64_t offset = 0;
    for (const AssemblerStep& s : c.steps) {
        switch (s.kind) {
            case AssemblerStep::Field: {
                std::string name = s.text + std::string(24, '\0');
                const int slot = s.text.empty() ? -1 : kFieldNames.find_plain(name.data(), s.text.size());
                values.open_field(slot, false, s.digits.data(), s.digits.size(), offset);
                break;
            }
            case AssemblerStep::Bytes: {
                // As the lexer does: no more than the room, nothing without a length.
                if (!values.has_room()) break;
                const std::size_t n = std::min(values.room(), s.text.size());
                values.append(s.text.data(), n, false, in);
                offset += n;
                break;
            }
            case AssemblerStep::Store: values.store(); break;
            case AssemblerStep::Drop: values.drop(); break;
            case AssemblerStep::End: values.open_field(-1, true, "", 0, offset); break;
        }
    }
    ASSERT_EQ(sink.records.size(), c.records.size());
    EXPECT_EQ(values.stats().records, c.records.size());
    for (std::size_t r = 0; r < c.records.size(); ++r) {
        for (const Field& f : kFields) {
            const auto it = c.records[r].find(f.column);
            EXPECT_EQ(sink.records[r][f.column], it == c.records[r].end() ? "" : it->second) << r << " " << f.tag;
        }
        if (r < c.lengths.size()) {
            for (const auto& [column, length] : c.lengths[r]) {
                EXPECT_EQ(sink.records[r].declared_length[position(column)], length) << r;
            }
        }
    }
}

using S = AssemblerStep;

INSTANTIATE_TEST_SUITE_P(Cases, AssemblerTable, testing::Values(
    AssemblerCase{"value_stored_at_the_next_tag",
                  {{S::Field, "call", "4"}, {S::Bytes, "K1AB"}, {S::Store, ""}, {S::End, ""}},
                  {{{Column::Callsign, "K1AB"}}}, {{{Column::Callsign, 4}}}},
    AssemblerCase{"bytes_beyond_the_length_are_not_taken",
                  {{S::Field, "name", "3"}, {S::Bytes, "Bobby"}, {S::Store, ""}, {S::End, ""}},
                  {{{Column::Name, "Bob"}}}},
    AssemblerCase{"value_in_several_runs",
                  {{S::Field, "comment", "6"}, {S::Bytes, "ab"}, {S::Bytes, "cd"}, {S::Bytes, "ef"}, {S::Store, ""},
                   {S::End, ""}},
                  {{{Column::Remarks, "abcdef"}}}},
    AssemblerCase{"dropped_value_leaves_no_trace",
                  {{S::Field, "name", "3"}, {S::Bytes, "Bob"}, {S::Drop, ""}, {S::End, ""}}, {{}}},
    AssemblerCase{"dropped_value_keeps_the_earlier_one",
                  {{S::Field, "name", "3"}, {S::Bytes, "Bob"}, {S::Store, ""}, {S::Field, "name", "3"},
                   {S::Bytes, "Jim"}, {S::Drop, ""}, {S::End, ""}},
                  {{{Column::Name, "Bob"}}}},
    AssemblerCase{"later_value_of_a_tag_wins",
                  {{S::Field, "call", "4"}, {S::Bytes, "AAAA"}, {S::Store, ""}, {S::Field, "call", "4"},
                   {S::Bytes, "BBBB"}, {S::Store, ""}, {S::End, ""}},
                  {{{Column::Callsign, "BBBB"}}}},
    AssemblerCase{"no_digits_captures_nothing_and_records_minus_one",
                  {{S::Field, "name", ""}, {S::Bytes, "Bob"}, {S::Store, ""}, {S::End, ""}},
                  {{}}, {{{Column::Name, -1}}}},
    AssemblerCase{"unknown_field_goes_nowhere",
                  {{S::Field, "app_x", "3"}, {S::Bytes, "abc"}, {S::Store, ""}, {S::End, ""}}, {{}}},
    AssemblerCase{"export_names_fill_their_columns",
                  {{S::Field, "notes", "2"}, {S::Bytes, "hi"}, {S::Store, ""}, {S::Field, "qslmsg", "3"},
                   {S::Bytes, "tnx"}, {S::Store, ""}, {S::End, ""}},
                  {{{Column::Remarks, "hi"}, {Column::QSLMessage, "tnx"}}}},
    AssemblerCase{"slots_are_emptied_between_records",
                  {{S::Field, "call", "4"}, {S::Bytes, "K1AB"}, {S::Store, ""}, {S::End, ""}, {S::Field, "name", "3"},
                   {S::Bytes, "Bob"}, {S::Store, ""}, {S::End, ""}},
                  {{{Column::Callsign, "K1AB"}}, {{Column::Name, "Bob"}}}},
    AssemblerCase{"leading_zeros_in_the_length",
                  {{S::Field, "call", "0004"}, {S::Bytes, "K1ABC"}, {S::Store, ""}, {S::End, ""}},
                  {{{Column::Callsign, "K1AB"}}}, {{{Column::Callsign, 4}}}}),
    [](const testing::TestParamInfo<AssemblerCase>& info) { return info.param.name; });

TEST(ValueAssemblerOverflow, TheFirstTestedByteThrowsWithTheDigits) {
    KeepingSink sink;
    ValueAssembler values(sink);
    values.open_field(0, false, "002147483648", 12, 0);
    EXPECT_EQ(values.limit(), ValueAssembler::Limit::Overflow);
    try {
        values.throw_length_overflow();
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'002147483648' is not a valid integer value");
    }
}

// --- hostile input

// Inputs built from the pieces that trouble a reader: every byte value,
// tags well- and ill-formed, record ends, line breaks, lengths that are
// right, short, long or character-counted, values full of tag text, and
// the whole cut off anywhere. Every reader rule (fuzz/invariants.h) holds,
// and the work stays linear.
TEST(ReaderProperty, HostileInputKeepsEveryRule) {
    std::mt19937 rng(20250101);
    const std::vector<std::string> pieces = {
        "<call:4>K1AB", "<CALL:4:S>W1AW", "<eor>", "<EOR>\r\n", "<eoh>", "<comment:5>", "<comment:50>",
        "<name:3>Jos\xC3\xA9", "<qth:6>M\xC3\xA1laga", "\r\n", "\r", "\n", "\t", "<", ">", ":", "<3 ", "<b>",
        "<call:", "<call:999999>", "<comment:2147483648>", "<address:12>Stra\xC3\x9F" "e\r\nBonn", "\xEF\xBB\xBF",
        "<app_x:1:N>", "\xC3", "\xA9", "\xFF", "\x00", " ", "Z", "<eor><eor><eor><eor>", "<call:3><call:3><call:3>"};
    for (int round = 0; round < 400; ++round) {
        std::string input;
        const int n = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < n; ++i) {
            const unsigned pick = rng() % 4;
            if (pick == 0) {
                input += static_cast<char>(rng() % 256);  // any byte value
            } else {
                input += pieces[rng() % pieces.size()];
            }
        }
        if (rng() % 3 == 0) {
            // A value of tag text with a length that is exact or not.
            const std::string text = repeat_to(rng() % 2 ? "<eor>" : "<call:3>\xC3\xA9", 1 + rng() % 3000);
            const std::size_t declared = text.size() + (rng() % 3 == 0 ? rng() % 9 : 0);
            input += "<comment:" + std::to_string(declared) + ">" + text + "<eor>";
        }
        if (rng() % 2 == 0) input.resize(rng() % (input.size() + 1));  // cut off anywhere
        const std::string failure = fuzz::check_reader(input);
        ASSERT_EQ(failure, "") << "round " << round;
    }
}

}  // namespace
}  // namespace qso
