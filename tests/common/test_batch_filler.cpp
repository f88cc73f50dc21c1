#include "common/batch_filler.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace qso {
namespace {

// Fills `count` items through a filler of batches growing from `first` to
// `most`, on this thread alone (the channel has room for all of them), and
// returns each batch's size in the order sent.
std::vector<std::size_t> batch_sizes(std::size_t count, std::size_t first, std::size_t most) {
    BoundedChannel<Batch<std::string>> channel(64);
    BatchFiller<std::string> filler(channel, first, most);
    for (std::size_t i = 0; i < count; ++i) {
        filler.next() = std::to_string(i);
        filler.filled();
    }
    filler.flush();
    channel.finish();
    std::vector<std::size_t> sizes;
    std::size_t expected = 0;
    while (Batch<std::string>* b = channel.receive()) {
        sizes.push_back(b->used);
        for (std::size_t i = 0; i < b->used; ++i) EXPECT_EQ(b->items[i], std::to_string(expected++));
        channel.release(b);
    }
    EXPECT_EQ(expected, count);
    return sizes;
}

struct SizeCase {
    std::size_t count, first, most;
    std::vector<std::size_t> sizes;
};

TEST(BatchFiller, BatchesGrowFromTheFirstToTheMostAndTheLastHoldsTheRest) {
    const SizeCase cases[] = {
        {0, 32, 256, {}},
        {1, 32, 256, {1}},
        {32, 32, 256, {32}},
        {33, 32, 256, {32, 1}},
        {1000, 32, 256, {32, 64, 128, 256, 256, 256, 8}},
        {10, 1, 4, {1, 2, 4, 3}},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(batch_sizes(c.count, c.first, c.most), c.sizes);
    }
}

// An item comes back as the consumer left it, with its storage, so a
// producer that fills it by swapping reuses that storage.
TEST(BatchFiller, ItemsOfAReturnedBatchAreReused) {
    BoundedChannel<Batch<std::string>> channel(1);
    BatchFiller<std::string> filler(channel, 2, 2);
    filler.next().assign(100, 'x');
    const char* storage = nullptr;
    {
        std::string& item = filler.next();
        storage = item.data();
    }
    filler.filled();
    filler.next() = "second";
    filler.filled();  // full: sent
    Batch<std::string>* b = channel.receive();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->used, 2u);
    channel.release(b);
    std::string& again = filler.next();
    EXPECT_EQ(again.data(), storage);
    EXPECT_EQ(again, std::string(100, 'x'));
}

// What was filled before a failure is sent, ahead of the failure.
TEST(BatchFiller, FillThenFlushSendsWhatWasFilledAlsoOnFailure) {
    BoundedChannel<Batch<std::string>> channel(4);
    BatchFiller<std::string> filler(channel, 8, 8);
    EXPECT_THROW(filler.fill_then_flush([&] {
        for (const char* v : {"a", "b", "c"}) {
            filler.next() = v;
            filler.filled();
        }
        throw std::runtime_error("read failed");
    }),
                 std::runtime_error);
    channel.finish();
    Batch<std::string>* b = channel.receive();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->used, 3u);
    EXPECT_EQ(b->items[2], "c");
    channel.release(b);
    EXPECT_EQ(channel.receive(), nullptr);
}

}  // namespace
}  // namespace qso
