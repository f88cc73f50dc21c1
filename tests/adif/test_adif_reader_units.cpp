// The reader's two lookahead decisions on their own: whether a well-formed
// tag starts at a "<", and how far a value reaches when its length counted
// UTF-8 characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adif/tag_scan.h"
#include "adif/utf8.h"

namespace qso::adif {
namespace {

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

TEST(Utf8Extension, WindowBoundsTheCharacterReading) {
    // A value of N two-byte characters whose length counts characters needs N
    // more bytes; within the window it is taken, beyond it the bytes stand.
    auto two_byte_chars = [](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += "\xc3\xa9";
        return s;
    };
    const std::string fits = two_byte_chars(kUtf8ExtensionWindow);
    const std::string fits_ahead = fits.substr(kUtf8ExtensionWindow) + "<EOR>" + std::string(300, ' ');
    EXPECT_EQ(utf8_extension(fits.substr(0, kUtf8ExtensionWindow), fits_ahead, false), kUtf8ExtensionWindow);

    const std::string too_long = two_byte_chars(kUtf8ExtensionWindow + 1);
    const std::size_t n = kUtf8ExtensionWindow + 1;  // odd: the bytes end inside a character
    const std::string long_ahead = too_long.substr(n) + "<EOR>" + std::string(300, ' ');
    // The character reading is out of reach; the cut character is completed.
    EXPECT_EQ(utf8_extension(too_long.substr(0, n), long_ahead, false), 1u);
}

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
}  // namespace qso::adif
