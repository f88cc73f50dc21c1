// The reader's two lookahead decisions on their own: whether a well-formed
// tag starts at a "<", and how far a value reaches when its length counted
// UTF-8 characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adif/tag_scan.h"
#include "adif/ahead.h"
#include "adif/utf8.h"

namespace qso {
namespace {

using adif::Ahead;
using adif::AheadView;
using adif::TagShape;
using adif::has_non_ascii;
using adif::is_dropped_in_value;
using adif::scan_tag;
using adif::utf8_extension;

struct TagCase {
    std::string text;       // starts with "<"
    std::size_t size;       // expected bytes through ">", 0: not well-formed
    std::string name;       // expected name
    std::string digits;     // expected length digits
};

TEST(ScanTag, Table) {
    const std::vector<TagCase> table = {
        {"<EOR>", 5, "", ""},
        {"<eor>rest", 5, "", ""},
        {"<eOh>", 5, "", ""},
        {"<CALL:4>K1AB", 8, "CALL", "4"},
        {"<call:4:S>K1AB", 10, "call", "4"},
        {"<APP_LoTW_2:12:n>", 17, "APP_LoTW_2", "12"},
        {"<_:0>", 5, "_", "0"},
        {"<9:007>", 7, "9", "007"},
        {"<EOR:0>", 7, "EOR", "0"},
        {"<EORX>", 0, "", ""},
        {"<EOR", 0, "", ""},
        {"<CALL>", 0, "", ""},
        {"<CALL:>", 0, "", ""},
        {"<:4>", 0, "", ""},
        {"<CALL :4>", 0, "", ""},
        {"<CALL: 4>", 0, "", ""},
        {"<CALL:4 >", 0, "", ""},
        {"<CALL:4:>", 0, "", ""},
        {"<CALL:4:SS>", 0, "", ""},
        {"<CALL:4:5>", 0, "", ""},
        {"<CALL:4:S", 0, "", ""},
        {"<CALL:4", 0, "", ""},
        {"<CA-LL:4>", 0, "", ""},
        {"<Seq (S):3>", 0, "", ""},
        {"<andy@example.net>", 0, "", ""},
        {"<3 times", 0, "", ""},
        {"<bureau>", 0, "", ""},
        {"<N\xc3\xa4ME:4>", 0, "", ""},
        {"<", 0, "", ""},
        {"<" + std::string(252, 'A') + ":1>", 256, std::string(252, 'A'), "1"},
        {"<" + std::string(253, 'A') + ":1>", 0, "", ""},
        {"<A:" + std::string(252, '0') + "1>", 0, "", ""},
        {"<A:" + std::string(251, '0') + "1>", 256, "A", std::string(251, '0') + "1"},
    };
    for (const TagCase& c : table) {
        const TagShape s = scan_tag(c.text.data(), c.text.size());
        EXPECT_EQ(s.size, c.size) << c.text;
        if (s.well_formed() && c.size != 0) {
            EXPECT_EQ(c.text.substr(1, s.name_size), c.name) << c.text;
            EXPECT_EQ(c.text.substr(s.digits_begin, s.digits_size), c.digits) << c.text;
        }
    }
}

TEST(ScanTag, LooksNoFurtherThanTheBound) {
    // Bytes past the bound are never looked at: a ">" there does not count.
    std::string text = "<A:1" + std::string(300, '1') + ">";
    EXPECT_FALSE(scan_tag(text.data(), text.size()).well_formed());
    // Only what `avail` allows is read.
    const std::string cut = "<CALL:4>";
    EXPECT_FALSE(scan_tag(cut.data(), 7).well_formed());
    EXPECT_TRUE(scan_tag(cut.data(), 8).well_formed());
}

TEST(DroppedBytes, Classes) {
    for (int c = 0; c < 256; ++c) {
        const bool expect = (c < 32 && c != 13 && c != 10) || c == 127;
        EXPECT_EQ(is_dropped_in_value(static_cast<unsigned char>(c)), expect) << c;
    }
}

struct WidthCase {
    const char* label;
    std::string value;   // the bytes captured up to the declared length
    std::string ahead;   // what follows in the file
    bool rest;           // `ahead` runs to the end of the file
    std::size_t extra;   // expected bytes taken beyond the declared length
};

TEST(Utf8Extension, Table) {
    const std::vector<WidthCase> table = {
        {"ascii never extends", "Jose", "xyz<CALL:4>", false, 0},
        {"counted in characters", "M\xc3\xa1lag", "a<CALL:4>", false, 1},
        {"counted in characters, then blank", "M\xc3\xa1lag", "a // comment", false, 1},
        {"counted in characters, then CR", "M\xc3\xa1lag", "a\r\n", false, 1},
        {"counted in characters, then end of file", "M\xc3\xa1lag", "a", true, 1},
        {"ahead cut short but not the end", "M\xc3\xa1lag", "a", false, 0},
        {"counted in bytes, before a tag", "M\xc3\xa1laga", "<CALL:4>", false, 0},
        {"counted in bytes, before a line end", "M\xc3\xa1laga", "\n<call:4>", false, 0},
        {"counted in bytes, before end of file", "M\xc3\xa1laga", "", true, 0},
        {"byte reading already at a blank", "Jos\xc3\xa9", " Smith", false, 0},
        {"neither reading ends the text", "Jos\xc3\xa9", "xyz<EOR>", false, 0},
        {"cut inside a character", "Jos\xc3", "\xa9<EOR>", false, 1},
        {"cut inside, character reading runs on", "\xc3\xa9\xc3", "\xa9\xc3\xa9\xc3\xa9", true, 3},
        {"cut inside, a tag comes first: completion only", "\xc3\xa9\xc3", "\xa9<CALL:4>", false, 1},
        {"cut inside, file does not complete it", "Jos\xc3", "<CALL:4>", false, 0},
        {"cut inside, end of file", "Jos\xc3", "", true, 0},
        {"cut inside a four-byte character", "a\xf0\x9f", "\x98\x80" "b<EOR>", false, 3},
        {"latin-1 before the cut", "\xe9t\xc3", "\xa9s<EOR>", false, 0},
        {"latin-1 lead byte", "Jos\xe9", "<CALL:4>", false, 0},
        {"overlong form is not UTF-8", "\xc0\xaf", "x<EOR>", false, 0},
        {"surrogate is not UTF-8", "\xed", "\xa0\x80<EOR>", false, 0},
        {"above U+10FFFF is not UTF-8", "\xf4", "\x90\x80\x80<EOR>", false, 0},
        {"overlong three-byte form is not UTF-8", "\xe0", "\x80\x80<EOR>", false, 0},
        {"overlong four-byte form is not UTF-8", "\xf0", "\x80\x80\x80<EOR>", false, 0},
        {"lead byte F5 is not UTF-8", "\xf5", "\x80\x80\x80<EOR>", false, 0},
        {"smallest three-byte character", "\xe0", "\xa0\x80<EOR>", false, 2},
        {"smallest four-byte character", "\xf0", "\x90\x80\x80<EOR>", false, 3},
        {"largest character", "\xf4", "\x8f\xbf\xbf<EOR>", false, 3},
        {"last character before the surrogates", "\xed", "\x9f\xbf<EOR>", false, 2},
        {"invalid byte inside the extension", "\xc3\xa9t", "\xffz<EOR>", false, 0},
        {"dropped bytes are skipped inside", "M\xc3\xa1lag", "\ta<CALL:4>", false, 1},
        {"dropped bytes are skipped after", "M\xc3\xa1lag", "a\t\x01<CALL:4>", false, 1},
        {"dropped bytes do not end the byte reading", "Jos\xc3\xa9", "\tx<EOR>", false, 1},
        {"dropped bytes inside a cut character", "Jos\xc3", "\t\xa9<EOR>", false, 1},
        {"lt that starts no tag is value text", "n\xc3\xa9 <", "3<CALL:4>", false, 1},
        {"line breaks count as characters", "Stra\xc3\x9f" "e\r\nBon", "n<EOR>", false, 1},
    };
    for (const WidthCase& c : table) {
        EXPECT_EQ(utf8_extension(c.value, c.ahead, c.rest), c.extra) << c.label;
    }
}

// Gives exactly the bytes asked for (fewer only at the end), so that the
// reading goes on part after part.
class ExactPartsAhead final : public Ahead {
public:
    explicit ExactPartsAhead(std::string_view text) : text_(text) {}
    AheadView from(std::uint64_t at, std::size_t n) override {
        ++calls;
        if (at >= text_.size()) return {{}, true};
        const std::string_view rest = text_.substr(static_cast<std::size_t>(at));
        return {rest.substr(0, n), n >= rest.size()};
    }
    int calls = 0;

private:
    std::string_view text_;
};

struct LongCase {
    const char* label;
    std::string character;  // one UTF-8 character
    std::size_t count;      // characters in the value, as its length says
};

void PrintTo(const LongCase& c, std::ostream* os) { *os << c.label; }

class Utf8LongValues : public testing::TestWithParam<LongCase> {};

// A value of N characters whose length counts them is read to its last
// character at any length, the bytes ahead read part by part or all at once.
TEST_P(Utf8LongValues, CharacterReadingHoldsAtAnyLength) {
    const LongCase& c = GetParam();
    std::string text;
    for (std::size_t i = 0; i < c.count; ++i) text += c.character;
    const std::string file = text + "<EOR>\r\n";
    const std::string_view value = std::string_view(file).substr(0, c.count);
    const std::string_view rest = std::string_view(file).substr(c.count);
    const std::size_t expected = text.size() - c.count;
    EXPECT_EQ(utf8_extension(value, rest, true), expected);
    ExactPartsAhead parts(rest);
    EXPECT_EQ(utf8_extension(value, parts), expected);
    // Cut one character short, the file has no character reading: the cut
    // character is completed when the bytes end inside one, else the bytes stand.
    const std::string_view short_rest = rest.substr(0, expected - c.character.size());
    const std::string cut = std::string(short_rest) + "<EOR>";
    const bool inside = (c.count % c.character.size()) != 0;
    const std::size_t completion = inside ? c.character.size() - c.count % c.character.size() : 0;
    EXPECT_EQ(utf8_extension(value, cut, true), completion);
}

INSTANTIATE_TEST_SUITE_P(Lengths, Utf8LongValues, testing::Values(
    LongCase{"cyrillic_4096", "\xD0\x96", 4096},
    LongCase{"cyrillic_4097", "\xD0\x96", 4097},
    LongCase{"cjk_2100", "\xE6\xBC\xA2", 2100},
    LongCase{"cjk_30000", "\xE6\xBC\xA2", 30000},
    LongCase{"emoji_20001", "\xF0\x9F\x98\x80", 20001},
    LongCase{"accented_100000", "\xC3\xA9", 100000}));

TEST(Utf8Extension, NonAsciiDetection) {
    EXPECT_FALSE(has_non_ascii(""));
    EXPECT_FALSE(has_non_ascii("plain ASCII text of some length\r\n\t"));
    for (std::size_t at = 0; at < 20; ++at) {
        std::string s(20, 'a');
        s[at] = '\x80';
        EXPECT_TRUE(has_non_ascii(s)) << at;
    }
}

}  // namespace
}  // namespace qso
