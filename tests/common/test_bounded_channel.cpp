#include "common/bounded_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qso {
namespace {

struct Batch {
    std::vector<int> values;
};

// Sends 0..count-1 in batches of `per_batch`, then returns.
void produce_numbers(BoundedChannel<Batch>& channel, int count, int per_batch) {
    for (int next = 0; next < count;) {
        Batch* b = channel.acquire();
        b->values.clear();
        while (next < count && static_cast<int>(b->values.size()) < per_batch) b->values.push_back(next++);
        channel.send(b);
    }
}

// Receives until the end, returning every value in the order received.
std::vector<int> drain(BoundedChannel<Batch>& channel, std::set<const Batch*>* seen = nullptr) {
    std::vector<int> got;
    while (Batch* b = channel.receive()) {
        if (seen) seen->insert(b);
        got.insert(got.end(), b->values.begin(), b->values.end());
        channel.release(b);
    }
    return got;
}

struct OrderCase {
    std::size_t buffers;
    int count;
    int per_batch;
};

class ChannelOrder : public ::testing::TestWithParam<OrderCase> {};

// Every value arrives once, in order, through no more buffers than the channel
// has: the buffers are reused, not made anew.
TEST_P(ChannelOrder, DeliversEveryValueInOrderThroughItsOwnBuffers) {
    const auto& c = GetParam();
    BoundedChannel<Batch> channel(c.buffers);
    auto producer = run_producer<Batch>(channel, [&](auto& ch) { produce_numbers(ch, c.count, c.per_batch); });
    std::set<const Batch*> seen;
    std::vector<int> got = drain(channel, &seen);
    producer.join();
    ASSERT_EQ(got.size(), static_cast<std::size_t>(c.count));
    for (int i = 0; i < c.count; ++i) ASSERT_EQ(got[i], i) << "at " << i;
    EXPECT_LE(seen.size(), c.buffers);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChannelOrder,
                         ::testing::Values(OrderCase{1, 0, 1}, OrderCase{1, 1000, 7}, OrderCase{2, 5, 10},
                                           OrderCase{4, 100000, 256}, OrderCase{3, 9999, 1}));

// A producer that fails hands over every batch it sent before the failure;
// the consumer sees the failure only after them, and only once.
TEST(BoundedChannel, ProducerFailureArrivesAfterTheBatchesBeforeIt) {
    BoundedChannel<Batch> channel(2);
    auto producer = run_producer<Batch>(channel, [](auto& ch) {
        produce_numbers(ch, 50, 10);
        throw std::runtime_error("disk gone");
    });
    std::vector<int> got;
    std::string failure;
    try {
        for (;;) {
            Batch* b = channel.receive();
            ASSERT_NE(b, nullptr) << "the end came without the failure";
            got.insert(got.end(), b->values.begin(), b->values.end());
            channel.release(b);
        }
    } catch (const std::runtime_error& e) {
        failure = e.what();
    }
    producer.join();
    EXPECT_EQ(failure, "disk gone");
    EXPECT_EQ(got.size(), 50u);
    EXPECT_EQ(channel.receive(), nullptr);  // the failure is reported once
}

// A consumer that gives up wakes a producer waiting for a free buffer; the
// producer ends quietly (no failure is left behind) and the join returns.
TEST(BoundedChannel, ConsumerCloseStopsAWaitingProducer) {
    BoundedChannel<Batch> channel(2);
    std::atomic<int> acquired{0};
    std::atomic<bool> unwound{false};
    auto producer = run_producer<Batch>(channel, [&](auto& ch) {
        struct Flag {
            std::atomic<bool>& f;
            ~Flag() { f = true; }
        } flag{unwound};
        for (;;) {
            Batch* b = ch.acquire();
            ++acquired;
            ch.send(b);
        }
    });
    // Both buffers are filled and never given back: the producer must block.
    Batch* first = channel.receive();
    ASSERT_NE(first, nullptr);
    while (acquired < 2) std::this_thread::yield();
    EXPECT_FALSE(unwound);
    channel.close();
    producer.join();
    EXPECT_TRUE(unwound);
    EXPECT_EQ(acquired, 2);
}

// The guard closes the channel when the consumer throws, so leaving the
// scope joins a producer that would otherwise wait forever.
TEST(BoundedChannel, GuardStopsTheProducerWhenTheConsumerThrows) {
    BoundedChannel<Batch> channel(1);
    auto consume = [&] {
        auto producer = run_producer<Batch>(channel, [](auto& ch) { produce_numbers(ch, 1000000, 1); });
        ChannelGuard<Batch> guard(channel);
        Batch* b = channel.receive();
        ASSERT_NE(b, nullptr);
        throw std::logic_error("store refused");
    };
    EXPECT_THROW(consume(), std::logic_error);
}

// A buffer comes back as the consumer left it, storage and all, so a
// producer may reuse what it holds.
TEST(BoundedChannel, ReleasedBuffersKeepTheirStorage) {
    BoundedChannel<Batch> channel(1);
    Batch* b = channel.acquire();
    b->values.assign(1000, 7);
    const int* storage = b->values.data();
    channel.send(b);
    Batch* got = channel.receive();
    ASSERT_EQ(got, b);
    channel.release(got);
    Batch* again = channel.acquire();
    EXPECT_EQ(again, b);
    EXPECT_EQ(again->values.data(), storage);
    EXPECT_GE(again->values.capacity(), 1000u);
}

// The whole pipeline: every value consumed in order; a consumer that fails
// stops the producer and its failure comes out; a producer that fails does
// so after the buffers it sent.
TEST(RunPipeline, ConsumesInOrderAndCarriesEitherSidesFailure) {
    {
        BoundedChannel<Batch> channel(3);
        std::vector<int> got;
        run_pipeline<Batch>(channel, [](auto& ch) { produce_numbers(ch, 5000, 64); },
                            [&](Batch& b) { got.insert(got.end(), b.values.begin(), b.values.end()); });
        ASSERT_EQ(got.size(), 5000u);
        for (int i = 0; i < 5000; ++i) ASSERT_EQ(got[static_cast<std::size_t>(i)], i);
    }
    {
        BoundedChannel<Batch> channel(2);
        int consumed = 0;
        EXPECT_THROW(run_pipeline<Batch>(channel, [](auto& ch) { produce_numbers(ch, 1000000, 1); },
                                         [&](Batch&) {
                                             if (++consumed == 10) throw std::logic_error("store refused");
                                         }),
                     std::logic_error);
        EXPECT_EQ(consumed, 10);
    }
    {
        BoundedChannel<Batch> channel(2);
        std::vector<int> got;
        EXPECT_THROW(run_pipeline<Batch>(
                         channel,
                         [](auto& ch) {
                             produce_numbers(ch, 30, 10);
                             throw std::runtime_error("read failed");
                         },
                         [&](Batch& b) { got.insert(got.end(), b.values.begin(), b.values.end()); }),
                     std::runtime_error);
        EXPECT_EQ(got.size(), 30u);
    }
}

}  // namespace
}  // namespace qso
