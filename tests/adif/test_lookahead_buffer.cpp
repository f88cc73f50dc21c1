// The look-ahead buffer on its own: whatever the block size, the look-ahead
// asked for and the amounts the source hands out per call, the window from
// the current byte shows the input's next bytes, offsets name the input's
// bytes, and nothing is lost or repeated.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "adif/byte_source.h"
#include "adif/lookahead_buffer.h"

namespace qso {
namespace {

using adif::AheadView;
using adif::ByteSource;
using adif::LookaheadBuffer;

// Hands out at most `chunk` bytes per call; rewinds only when allowed.
class PieceSource final : public ByteSource {
public:
    PieceSource(std::string_view bytes, std::size_t chunk, bool can_rewind)
        : all_(bytes), rest_(bytes), chunk_(chunk), can_rewind_(can_rewind) {}
    std::size_t read(char* buf, std::size_t capacity) override {
        const std::size_t n = std::min({capacity, rest_.size(), chunk_});
        std::copy_n(rest_.data(), n, buf);
        rest_.remove_prefix(n);
        return n;
    }
    bool rewind() override {
        if (!can_rewind_) return false;
        rest_ = all_;
        return true;
    }
    // Reads at an offset only when it rewinds too (a file); else it is a pipe.
    std::optional<std::size_t> read_at(std::uint64_t offset, char* buf, std::size_t capacity) override {
        if (!can_rewind_) return std::nullopt;
        if (offset >= all_.size()) return 0;
        const std::size_t n = std::min({capacity, all_.size() - static_cast<std::size_t>(offset), chunk_});
        std::copy_n(all_.data() + offset, n, buf);
        return n;
    }

private:
    std::string_view all_;
    std::string_view rest_;
    std::size_t chunk_;
    bool can_rewind_;
};

struct BufferCase {
    std::string name;
    std::string input;
    std::size_t block;      // block size of the buffer
    std::size_t lookahead;  // room behind a block
    std::size_t chunk;      // most bytes the source hands out per call
    std::size_t ensure;     // look-ahead asked for at every step (at most `lookahead`)
    std::size_t step;       // bytes consumed per step (at least 1)
};

void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.name; }

std::string alphabet(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
    return s;
}

const std::vector<BufferCase>& buffer_cases() {
    static const std::vector<BufferCase> table = {
        {"empty_input", "", 8, 4, 8, 4, 1},
        {"one_block_holds_everything", alphabet(20), 64, 8, 64, 8, 3},
        {"blocks_of_five_look_ahead_seven", alphabet(100), 5, 7, 100, 7, 2},
        {"source_of_one_byte_per_call", alphabet(50), 8, 8, 1, 8, 1},
        {"source_of_three_bytes_per_call", alphabet(77), 6, 9, 3, 9, 4},
        {"look_ahead_past_the_end", alphabet(10), 4, 8, 2, 8, 5},
        {"no_look_ahead", alphabet(33), 4, 4, 3, 0, 3},
        {"steps_longer_than_a_block", alphabet(90), 4, 12, 5, 12, 11},
        {"every_byte_value", [] {
             std::string s;
             for (int c = 0; c < 256; ++c) s.push_back(static_cast<char>(c));
             return s;
         }(), 16, 16, 7, 16, 5},
    };
    return table;
}

class LookaheadTable : public testing::TestWithParam<BufferCase> {};

TEST_P(LookaheadTable, WindowShowsTheNextBytesOfTheInput) {
    const BufferCase& c = GetParam();
    PieceSource source(c.input, c.chunk, true);
    LookaheadBuffer in(source, c.block, c.lookahead);
    std::string consumed;
    for (;;) {
        if (in.available() == 0 && !in.refill()) break;
        in.ensure_ahead(c.ensure);
        const std::size_t at = consumed.size();
        ASSERT_EQ(in.offset_of(in.pos()), at);
        const std::size_t want = std::min(c.ensure, c.input.size() - at);
        ASSERT_GE(in.available(), want) << "at " << at;
        ASSERT_EQ(std::string(in.base() + in.pos(), in.available()), c.input.substr(at, in.available()))
            << "at " << at;
        ASSERT_EQ(in.at(in.pos()), c.input[at]);
        if (in.available() < c.ensure) {
            EXPECT_TRUE(in.source_done()) << "a short window before the end, at " << at;
        }
        const std::size_t n = std::min(c.step, in.available());
        consumed.append(in.base() + in.pos(), n);
        in.advance(n);
    }
    EXPECT_EQ(consumed, c.input);
    EXPECT_EQ(in.taken(), c.input.size());
    EXPECT_TRUE(in.source_done());
    EXPECT_FALSE(in.refill());
}

TEST_P(LookaheadTable, RestartReadsFromTheFirstByteAgain) {
    const BufferCase& c = GetParam();
    for (const bool can_rewind : {true, false}) {
        PieceSource source(c.input, c.chunk, can_rewind);
        LookaheadBuffer in(source, c.block, c.lookahead);
        while (in.refill()) in.set_pos(in.end());
        ASSERT_EQ(in.restart(), can_rewind);
        if (!can_rewind) continue;
        EXPECT_EQ(in.taken(), 0u);
        EXPECT_EQ(in.available(), 0u);
        std::string again;
        while (in.available() != 0 || in.refill()) {
            again.append(in.base() + in.pos(), in.available());
            in.set_pos(in.end());
        }
        EXPECT_EQ(again, c.input);
        EXPECT_EQ(in.taken(), c.input.size());
    }
}

// From every position, a peek at any distance ahead shows the input's bytes
// there, from a file (read at the offset) and from a pipe (held), and the
// reading goes on as if nothing had been looked at.
TEST_P(LookaheadTable, PeekShowsTheBytesAtAnyDistance) {
    const BufferCase& c = GetParam();
    for (const bool file : {true, false}) {
        PieceSource source(c.input, c.chunk, file);
        LookaheadBuffer in(source, c.block, c.lookahead);
        std::string consumed;
        for (;;) {
            if (in.available() == 0 && !in.refill()) break;
            const std::uint64_t here = consumed.size();
            for (const std::uint64_t distance : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{c.block},
                                                 std::uint64_t{3 * c.block + 1}, std::uint64_t{1000}}) {
                const std::size_t n = 5;
                const AheadView v = in.peek(here + distance, n);
                const std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(here + distance, c.input.size()));
                const std::string want = c.input.substr(at, n);
                ASSERT_GE(v.bytes.size(), want.size()) << "file " << file << " at " << here << " + " << distance;
                ASSERT_EQ(std::string(v.bytes.substr(0, want.size())), want) << "file " << file << " at " << here;
                if (v.bytes.size() < n) {
                    EXPECT_TRUE(v.is_rest);
                }
                EXPECT_EQ(std::string(v.bytes), c.input.substr(at, v.bytes.size()));
            }
            const std::size_t step = std::min(c.step, in.available());
            consumed.append(in.base() + in.pos(), step);
            in.advance(step);
        }
        EXPECT_EQ(consumed, c.input) << "file " << file;
    }
}

// Bytes kept from a point come back after any number of refills and looks
// ahead, as long as they fit in the buffer.
TEST_P(LookaheadTable, KeptBytesComeBack) {
    const BufferCase& c = GetParam();
    if (c.input.size() < 4) return;
    PieceSource source(c.input, c.chunk, false);
    LookaheadBuffer in(source, c.block, c.lookahead);
    ASSERT_TRUE(in.refill());
    in.advance(1);
    in.keep_from_here();
    std::size_t read = 1;
    while (in.keeping()) {
        if (in.available() == 0 && !in.refill()) break;
        in.ensure_ahead(c.ensure);
        const std::size_t n = std::min(c.step, in.available());
        in.advance(n);
        read += n;
    }
    if (in.keeping()) {
        in.back_to_kept();
        EXPECT_EQ(in.offset_of(in.pos()), 1u);
        std::string again;
        while (in.available() != 0 || in.refill()) {
            again.append(in.base() + in.pos(), in.available());
            in.set_pos(in.end());
        }
        EXPECT_EQ(again, c.input.substr(1));
    } else {
        // Dropped only because they no longer fit.
        EXPECT_GT(read + c.ensure, c.block + c.lookahead);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LookaheadTable, testing::ValuesIn(buffer_cases()),
                         [](const testing::TestParamInfo<BufferCase>& info) { return info.param.name; });

}  // namespace
}  // namespace qso
