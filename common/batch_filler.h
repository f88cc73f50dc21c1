// Items handed from one thread to another through a BoundedChannel, a batch
// at a time, so that the threads meet once per batch, not per item. The
// first batches are small, so that the consumer starts as soon as the first
// items are made (a small input is consumed while it is still being read);
// each next one holds twice as many, up to `most`, where a meeting costs
// nothing to speak of. A batch's items are made as they are first needed,
// and kept for reuse with their storage: a small input never pays for room
// it does not use.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "common/bounded_channel.h"

namespace qso {

template <class Item>
struct Batch {
    std::vector<Item> items;
    std::size_t used = 0;  // items filled, from the front
};

template <class Item>
class BatchFiller {
public:
    BatchFiller(BoundedChannel<Batch<Item>>& channel, std::size_t first, std::size_t most)
        : channel_(channel), first_(first), most_(most) {}

    // The next item to fill: as the consumer left it (an item of an earlier
    // batch), or as first made. Waits for a batch when none is at hand.
    Item& next() {
        if (!batch_) {
            batch_ = channel_.acquire();
            batch_->used = 0;
            capacity_ = std::min(most_, first_ << std::min<std::size_t>(batches_++, 16));
            if (batch_->items.size() < capacity_) batch_->items.resize(capacity_);
        }
        return batch_->items[batch_->used];
    }
    // The item next() gave is filled; a full batch is sent.
    void filled() {
        if (++batch_->used == capacity_) flush();
    }
    // Runs fill() and then sends what it filled, also when it throws: the
    // items made before a failure still reach the consumer, ahead of it.
    template <class Fill>
    void fill_then_flush(Fill fill) {
        try {
            fill();
        } catch (...) {
            flush();
            throw;
        }
        flush();
    }
    // Sends the items filled so far, if any.
    void flush() {
        if (batch_ && batch_->used) channel_.send(batch_);
        batch_ = nullptr;
    }

private:
    BoundedChannel<Batch<Item>>& channel_;
    std::size_t first_, most_;
    Batch<Item>* batch_ = nullptr;
    std::size_t capacity_ = 0;  // items the current batch takes before it is sent
    std::size_t batches_ = 0;   // batches started so far
};

}  // namespace qso
