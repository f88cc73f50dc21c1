// The length repairs on their own, each as a table: the bytes that follow the
// point in question, whether they are the rest of the input, and what the
// decision makes of them.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string_view>
#include <string>
#include <vector>

#include "adif/length_repair.h"
#include "common/contact_fields.h"

using namespace std::string_literals;

namespace qso {
namespace {

using adif::FieldsSeen;
using adif::RecordEndSearch;
using adif::TextAhead;
using adif::exact_length_capture;
using adif::kMaxTagBytes;
using adif::record_goes_on_to_its_end;
using adif::swallows_record_end;
using adif::text_ends_at;
using adif::uncounted_line_feed_extension;

// --- where a value's text ends

struct EndCase {
    // One row: ahead is the text from the value on, at is the offset in it where the value would
    // end, and rest says whether ahead reaches the end of the input or is only a window onto it.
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

// The rows show that a value ends where, after blanks, line ends and dropped bytes (tab, control
// bytes, DEL), a tag begins, or where the input ends when rest is set. At most 256 blanks may lie
// between the value and the tag, since 257 decide against it. A window that stops early, or a "<"
// that opens no tag or a cut one, never counts as an end.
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
    // Span counts bytes from that "<" through the declared value, so "<eor> here" is 10. Kept is
    // the number of bytes kept when the length fits exactly, or nullopt when it does not.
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
    // The TextAhead carries the rest flag, so running out of window is told apart from running out
    // of input.
    TextAhead ahead(c.ahead, c.rest);
    EXPECT_EQ(exact_length_capture(ahead, c.span), c.kept);
}

// In the row with a tab and \x01, the span covers eight bytes but six are kept, because both
// dropped bytes fall inside the value. Tag-like text such as "<b>" inside the value does not end
// it; only what follows the span decides. The last two rows check a length of 100005 far past 64
// KiB, where the length one short is turned down.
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
    ExactCase{"tag_text_at_the_end", "<b>Bob</b><call:4>", false, 10, 10},
    ExactCase{"far_beyond_64_KiB", "<eor>" + std::string(100000, 'x') + "<call:4>", false, 100005, 100005},
    ExactCase{"far_beyond_64_KiB_one_short", "<eor>" + std::string(100000, 'x') + "<call:4>", false, 100004,
              std::nullopt}));

// --- a length that swallows a record end

struct SwallowCase {
    // Span counts bytes from the start of ahead; swallows says whether a whole "<eor>" in any
    // letter case lies within them.
    std::string name;
    std::string ahead;
    std::uint64_t span;
    bool swallows;
};

void PrintTo(const SwallowCase& c, std::ostream* os) { *os << c.name; }

class SwallowsRecordEnd : public testing::TestWithParam<SwallowCase> {};

TEST_P(SwallowsRecordEnd, Table) {
    const SwallowCase& c = GetParam();
    // Every row here is the rest of the input.
    TextAhead ahead(c.ahead, true);
    EXPECT_EQ(swallows_record_end(ahead, c.span), c.swallows);
}

// "ab<eor>" needs a span of 7 to hold the record end; at 6 its ">" falls outside, which is not
// enough. In the last row the record end covers bytes 32766 to 32770, across the 32768 mark.
INSTANTIATE_TEST_SUITE_P(Cases, SwallowsRecordEnd, testing::Values(
    SwallowCase{"record_end_at_the_start", "<eor> here<call:4>", 10, true},
    SwallowCase{"record_end_in_any_case", "<b>x</b><EoR>y<call:4>", 14, true},
    SwallowCase{"record_end_ending_the_span", "ab<eor><call:4>", 7, true},
    SwallowCase{"record_end_cut_by_the_span", "ab<eor><call:4>", 6, false},
    SwallowCase{"only_field_tags", "<call:4>W1AW x<eor>", 14, false},
    SwallowCase{"record_end_look_alikes", "<eorx><eo r><e:or>", 18, false},
    SwallowCase{"record_end_far_inside", std::string(70000, 'x') + "<eor>" + std::string(10, 'y'), 70015, true},
    SwallowCase{"record_end_on_a_part_boundary", std::string(32766, 'x') + "<eor>y", 32772, true}));

// The search that remembers what it has searched answers as a fresh one
// would, for questions at points that move forward (and start again when
// they go back), over text full of record ends, look-alikes and cut tags,
// and searches each byte at most once while the points move forward.
TEST(RecordEndSearchProperty, AnswersAsAFreshSearchWould) {
    // The fixed seed makes every run build the same texts, so a failing round and query can be
    // reproduced from the message.
    std::mt19937 rng(20261215);
    // Pieces such as "<eo" followed by "r>" can form a record end across two pieces, and the
    // 300-byte run makes long stretches with nothing in them.
    const std::vector<std::string> pieces = {"<eor>", "<EOR>", "<eo", "r>", "<", "x", "  ", "<eorx>", "<call:3>",
                                             "\r\n", std::string(300, 'z'), "<e"};
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int n = 1 + static_cast<int>(rng() % 80);
        for (int i = 0; i < n; ++i) text += pieces[rng() % pieces.size()];
        RecordEndSearch search;
        std::uint64_t from = 0;
        for (int q = 0; q < 40; ++q) {
            // One question in ten jumps to any point, which may lie behind the last one; the
            // others move forward by up to 39 bytes and stop at the end of the text.
            if (rng() % 10 == 0) from = rng() % (text.size() + 1);  // now and then back
            else from = std::min<std::uint64_t>(text.size(), from + rng() % 40);
            // The modulus is never below 8, and the span may run up to 7 bytes past the end of the
            // text, so spans beyond the input get tested too.
            const std::uint64_t span = rng() % (text.size() - from + 8);
            const std::string_view rest = std::string_view(text).substr(from);
            TextAhead fresh_ahead(rest, true);
            // Separate TextAhead objects give each search its own view of the same bytes.
            TextAhead ahead(rest, true);
            const bool want = swallows_record_end(fresh_ahead, span);
            ASSERT_EQ(search.swallowed(ahead, from, span), want)
                << "round " << round << " query " << q << " from " << from << " span " << span;
        }
    }
}

TEST(RecordEndSearchProperty, SearchesEachByteOnceWhileThePointsMoveForward) {
    // Values that all reach the same far end, a record end beyond it: each
    // question would search the whole stretch again.
    const std::string text = std::string(100000, 'x') + "<eor>";
    RecordEndSearch search;
    for (std::uint64_t from = 0; from < 2000; from += 7) {
        TextAhead ahead(std::string_view(text).substr(from), true);
        // The starting points 0, 7, …, 1995 make 286 questions. Searching each one afresh would
        // read about 286 times 100000 bytes; the bound below allows one pass over the text plus
        // 2000.
        EXPECT_FALSE(search.swallowed(ahead, from, text.size() - 1 - from));
    }
    EXPECT_LE(search.looked(), text.size() + 2000);
}

// A walk held to a number of bytes objects once it would look at more.
TEST(RecordWalk, HeldToTheBytesItMayLookAt) {
    std::string ahead;
    // A hundred fields "<app_x_N:1>z" with one-byte values, then a record end.
    for (int f = 0; f < 100; ++f) ahead += "<app_x_" + std::to_string(f) + ":1>z";
    ahead += "<eor>";
    TextAhead text(ahead, true);
    std::uint64_t looked = 0;
    // With a limit as large as the text the walk reaches the record end. Looked counts at least
    // every byte outside the hundred one-byte values, since the walk reads each tag and skips over
    // the values.
    EXPECT_TRUE(record_goes_on_to_its_end(text, 0, FieldsSeen{}, looked, ahead.size()));
    EXPECT_GE(looked, ahead.size() - 100);  // every tag, not the values
    looked = 0;
    EXPECT_FALSE(record_goes_on_to_its_end(text, 0, FieldsSeen{}, looked, 200));
    // With a limit of 200 the walk gives up and answers false, and it may read past the limit by
    // at most two tags' bytes.
    EXPECT_LE(looked, 200u + kMaxTagBytes * 2);
}

// --- the record after a swallowed record end

struct WalkCase {
    // Ahead begins where the swallowing length would end. Seen holds the columns the record
    // already filled, and goes_on is whether the walk accepts that length.
    std::string name;
    std::string ahead;  // from the end of the declared length on
    bool rest;
    std::vector<Column> seen;
    bool goes_on;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class RecordWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(RecordWalk, Table) {
    const WalkCase& c = GetParam();
    TextAhead ahead(c.ahead, c.rest);
    FieldsSeen seen{};
    // Each seen column is marked at its position index in FieldsSeen.
    for (const Column col : c.seen) seen[static_cast<std::size_t>(position(col))] = true;
    EXPECT_EQ(record_goes_on_to_its_end(ahead, 0, seen), c.goes_on);
}

// The walk turns the length down when a field the record had turns up in any letter case, when a
// field comes twice, when the input ends before a record end, or when a value runs past it. App
// fields and the end-of-header tag do not count. Text that is no tag, bytes beyond the window, and
// a length too large to read all end the walk with true.
INSTANTIATE_TEST_SUITE_P(Cases, RecordWalk, testing::Values(
    WalkCase{"record_end_right_away", "<eor>\r\n", true, {Column::Remarks}, true},
    WalkCase{"new_fields_then_record_end", "<address:3>a\rb<net:0><operator:4>K1OP<eor>\r\n", true,
             {Column::Callsign, Column::Remarks}, true},
    WalkCase{"blanks_and_line_ends_before_the_tags", "\r\n <address:1>a\r\n<EOR>", true, {Column::Remarks}, true},
    WalkCase{"a_field_the_record_had", "\r\n<call:4>W1AW<eor>", true, {Column::Callsign, Column::Remarks}, false},
    WalkCase{"a_field_in_any_case", "<CALL:4>W1AW<eor>", true, {Column::Callsign}, false},
    WalkCase{"a_field_twice_on_the_way", "<name:3>Bob<qth:2>xy<name:3>Jim<eor>", true, {Column::Remarks}, false},
    WalkCase{"the_input_ends_inside_the_record", "<address:3>abc", true, {Column::Remarks}, false},
    WalkCase{"the_input_ends_right_away", "\r\n", true, {Column::Remarks}, false},
    WalkCase{"a_value_runs_past_the_end", "<address:30>abc<eor>", true, {Column::Remarks}, false},
    WalkCase{"unknown_fields_do_not_count", "<app_x:1>a<app_x:1>b<eor>", true, {Column::Remarks}, true},
    WalkCase{"end_of_header_tag_is_passed", "<eoh><eor>", true, {Column::Remarks}, true},
    WalkCase{"text_that_is_no_tag_ends_the_walk", "junk<call:4>W1AW", true, {Column::Callsign}, true},
    WalkCase{"what_cannot_be_seen_does_not_object", "<address:3>", false, {Column::Remarks}, true},
    WalkCase{"overflowing_length_ends_the_walk", "<address:99999999999>abc", true, {Column::Remarks}, true}));

// --- line feeds counted once

struct LineFeedCase {
    std::string name;
    // Extra is the number of bytes the capture should grow by so that it makes up for line feeds
    // the declared length did not count.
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

// In "line one\r\r\nline tw" there is one LF, and one byte more, "o", brings the text to "<eor>",
// so extra is 1. The extension never exceeds the value's LF count and must end the text: "a\r\nbc"
// would need two bytes with one LF, so extra is 0. As the tab row shows, dropped bytes in the
// stretch are not counted, and a short window gives 0.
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
}  // namespace qso
