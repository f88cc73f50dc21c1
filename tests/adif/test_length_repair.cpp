// The length repairs on their own, each as a table: the bytes that follow the
// point in question, whether they are the rest of the input, and what the
// decision makes of them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "adif/length_repair.h"

using namespace std::string_literals;

namespace qso::adif {
namespace {

// --- where a value's text ends

struct EndCase {
    std::string name;
    std::string ahead;
    bool rest;
    std::size_t at;
    bool ends;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class TextEnds : public testing::TestWithParam<EndCase> {};

TEST_P(TextEnds, Table) {
    const EndCase& c = GetParam();
    EXPECT_EQ(text_ends_at(c.ahead, c.rest, c.at), c.ends);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextEnds, testing::Values(
    EndCase{"tag_right_there", "ab<call:4>", false, 2, true},
    EndCase{"end_of_record_tag", "ab<EOR>", false, 2, true},
    EndCase{"blanks_and_line_ends_then_tag", "ab \r\n \r\n<eor>", false, 2, true},
    EndCase{"dropped_bytes_then_tag", "ab\t\x01\x7f<eor>", false, 2, true},
    EndCase{"text_after_the_end", "abc<eor>", false, 2, false},
    EndCase{"lt_of_no_tag", "ab<3 times", false, 2, false},
    EndCase{"end_of_input", "ab", true, 2, true},
    EndCase{"blanks_to_the_end_of_input", "ab  \r\n", true, 2, true},
    EndCase{"short_window_is_not_the_end", "ab", false, 2, false},
    EndCase{"blanks_to_a_short_window", "ab  ", false, 2, false},
    EndCase{"257_blanks_then_tag", "a" + std::string(257, ' ') + "<eor>", false, 1, false},
    EndCase{"256_blanks_then_tag", "a" + std::string(256, ' ') + "<eor>", false, 1, true},
    EndCase{"tag_cut_by_the_end_of_input", "ab<eo", true, 2, false}));

// --- exact lengths

struct ExactCase {
    std::string name;
    std::string ahead;  // starts at the "<" of a well-formed tag
    bool rest;
    std::size_t span;
    std::optional<std::size_t> kept;
};

void PrintTo(const ExactCase& c, std::ostream* os) { *os << c.name; }

class ExactLength : public testing::TestWithParam<ExactCase> {};

TEST_P(ExactLength, Table) {
    const ExactCase& c = GetParam();
    EXPECT_EQ(exact_length_capture(c.ahead, c.rest, c.span), c.kept);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExactLength, testing::Values(
    ExactCase{"ends_before_a_tag", "<eor> here<call:4>K1AB", false, 10, 10},
    ExactCase{"ends_before_line_end_and_tag", "<eor>x\r\n<eor>", false, 6, 6},
    ExactCase{"ends_at_the_end_of_input", "<eor>x", true, 6, 6},
    ExactCase{"dropped_bytes_inside_are_not_kept", "<eor>\tx\x01<call:4>", false, 8, 6},
    ExactCase{"one_byte_short", "<eor>xy<call:4>", false, 6, std::nullopt},
    ExactCase{"one_byte_long", "<eor>x<call:4>", false, 7, std::nullopt},
    ExactCase{"input_ends_inside_the_length", "<eor>x", true, 9, std::nullopt},
    ExactCase{"window_ends_inside_the_length", "<eor>x", false, 9, std::nullopt},
    ExactCase{"text_follows", "<eor>x yz", true, 6, std::nullopt},
    ExactCase{"tag_text_at_the_end", "<b>Bob</b><call:4>", false, 10, 10}));

// --- line feeds counted once

struct LineFeedCase {
    std::string name;
    std::string value;  // the bytes captured up to the declared length
    std::string ahead;
    bool rest;
    std::size_t extra;
};

void PrintTo(const LineFeedCase& c, std::ostream* os) { *os << c.name; }

class UncountedLineFeeds : public testing::TestWithParam<LineFeedCase> {};

TEST_P(UncountedLineFeeds, Table) {
    const LineFeedCase& c = GetParam();
    EXPECT_EQ(uncounted_line_feed_extension(c.value, c.ahead, c.rest), c.extra);
}

INSTANTIATE_TEST_SUITE_P(Cases, UncountedLineFeeds, testing::Values(
    LineFeedCase{"one_line_break", "line one\r\r\nline tw", "o<eor>", false, 1},
    LineFeedCase{"two_line_breaks", "a\r\nb\r", "\nc<eor>", false, 2},
    LineFeedCase{"at_the_end_of_input", "a\r\nbc", "d", true, 1},
    LineFeedCase{"no_line_feed", "abc", "d<eor>", false, 0},
    LineFeedCase{"length_already_ends_the_text", "a\r\nb", "<eor>", false, 0},
    LineFeedCase{"length_already_ends_before_a_line_end", "a\r\nb", "\r\n<eor>", false, 0},
    LineFeedCase{"short_by_more_than_its_line_feeds", "a\r\nbc", "de<eor>", false, 0},
    LineFeedCase{"never_runs_over_a_tag", "a\r", "\n<call:4>K1AB<eor>", false, 0},
    LineFeedCase{"extension_must_end_the_text", "a\r\nb", "\r\nc<eor>", false, 0},
    LineFeedCase{"dropped_bytes_are_not_counted", "a\r\nb", "\tc<eor>", false, 1},
    LineFeedCase{"short_window_is_not_the_end", "a\r\nb", "c", false, 0}));

}  // namespace
}  // namespace qso::adif
