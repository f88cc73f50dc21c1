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

// The sending side of such batches, whatever a batch holds: it takes a
// batch from the channel when one is needed, empties it (Buffer::clear()),
// counts what is put in it and sends it once it holds the current batch
// size.
template <class Buffer>
class BatchSender {
public:
    BatchSender(BoundedChannel<Buffer>& channel, std::size_t first, std::size_t most)
        : channel_(channel), first_(first), most_(most) {}

    // The batch being filled; waits for one when none is at hand.
    Buffer& current() {
        if (!batch_) {
            batch_ = channel_.acquire();
            batch_->clear();
            count_ = 0;
            capacity_ = std::min(most_, first_ << std::min<std::size_t>(batches_++, 16));
        }
        return *batch_;
    }
    // How many items the current batch takes before it is sent.
    std::size_t capacity() const { return capacity_; }
    // One more item is in the current batch; a full batch is sent.
    void filled() {
        if (++count_ == capacity_) flush();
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
        if (batch_ && count_) channel_.send(batch_);
        batch_ = nullptr;
    }

private:
    BoundedChannel<Buffer>& channel_;
    std::size_t first_, most_;
    Buffer* batch_ = nullptr;
    std::size_t count_ = 0;     // items in the current batch
    std::size_t capacity_ = 0;  // items the current batch takes before it is sent
    std::size_t batches_ = 0;   // batches started so far
};

template <class Item>
struct Batch {
    std::vector<Item> items;
    std::size_t used = 0;  // items filled, from the front
    void clear() { used = 0; }
};

// Batches of items that are filled in place and kept with their storage.
template <class Item>
class BatchFiller {
public:
    BatchFiller(BoundedChannel<Batch<Item>>& channel, std::size_t first, std::size_t most)
        : sender_(channel, first, most) {}

    // The next item to fill: as the consumer left it (an item of an earlier
    // batch), or as first made. Waits for a batch when none is at hand.
    Item& next() {
        Batch<Item>& batch = sender_.current();
        if (batch.items.size() < sender_.capacity()) batch.items.resize(sender_.capacity());
        return batch.items[batch.used];
    }
    // The item next() gave is filled; a full batch is sent.
    void filled() {
        ++sender_.current().used;
        sender_.filled();
    }
    template <class Fill>
    void fill_then_flush(Fill fill) {
        sender_.fill_then_flush(fill);
    }
    void flush() { sender_.flush(); }

private:
    BatchSender<Batch<Item>> sender_;
};

}  // namespace qso
