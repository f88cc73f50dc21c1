// A bounded channel between one producing and one consuming thread: a fixed
// set of buffers goes round, filled by the producer and handed over in order,
// emptied by the consumer and given back for reuse. The fixed set bounds the
// memory in flight whatever the input's size, and reused buffers keep their
// storage, so a long run allocates nothing after its first few batches.
//
// Either side may stop the other: the producer by finish() with the failure
// that ended it (the consumer sees it after every buffer sent before it), the
// consumer by close() (the producer's next acquire() throws ChannelClosed).
// run_producer() wraps a producing function in a thread that does both.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace qso {

// Thrown by acquire() once the consumer has closed the channel; it unwinds
// the producer and is not a failure.
struct ChannelClosed {};

template <class Buffer>
class BoundedChannel {
public:
    explicit BoundedChannel(std::size_t buffers) : buffers_(buffers) {
        for (auto& b : buffers_) free_.push_back(&b);
    }
    BoundedChannel(const BoundedChannel&) = delete;
    BoundedChannel& operator=(const BoundedChannel&) = delete;

    // Producer: a buffer to fill, as the consumer gave it back (or as first
    // made). Blocks while every buffer is in flight; throws ChannelClosed once
    // the consumer has closed the channel.
    Buffer* acquire() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || !free_.empty(); });
        if (closed_) throw ChannelClosed{};
        Buffer* b = free_.front();
        free_.pop_front();
        return b;
    }

    // Producer: hands a filled buffer over, after those sent before it.
    void send(Buffer* filled) {
        std::lock_guard lock(mutex_);
        full_.push_back(filled);
        changed_.notify_all();
    }

    // Producer: nothing more will be sent. A failure reaches the consumer
    // once it has received every buffer sent before it.
    void finish(std::exception_ptr failure = nullptr) {
        std::lock_guard lock(mutex_);
        finished_ = true;
        failure_ = std::move(failure);
        changed_.notify_all();
    }

    // Consumer: the next filled buffer, or nullptr once the producer has
    // finished and every buffer has been received. Rethrows the producer's
    // failure (once) in place of the nullptr.
    Buffer* receive() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return finished_ || !full_.empty(); });
        if (!full_.empty()) {
            Buffer* b = full_.front();
            full_.pop_front();
            return b;
        }
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
        return nullptr;
    }

    // Consumer: gives a received buffer back for the producer to fill again.
    void release(Buffer* used) {
        std::lock_guard lock(mutex_);
        free_.push_back(used);
        changed_.notify_all();
    }

    // Consumer: gives up; the producer is stopped at its next acquire().
    void close() noexcept {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

private:
    std::vector<Buffer> buffers_;  // never resized: the pointers stay valid
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Buffer*> free_, full_;
    bool finished_ = false;
    bool closed_ = false;
    std::exception_ptr failure_;
};

// Runs produce(channel) on a thread of its own and finishes the channel when
// it returns: with its exception if it threw, quietly if the consumer closed
// the channel. The returned thread must be joined (or destroyed) after the
// consumer is done or has called close(); a consumer that may throw should
// hold a ChannelGuard so that the producer is stopped before the join.
template <class Buffer>
std::jthread run_producer(BoundedChannel<Buffer>& channel, std::function<void(BoundedChannel<Buffer>&)> produce) {
    return std::jthread([&channel, produce = std::move(produce)] {
        std::exception_ptr failure;
        try {
            produce(channel);
        } catch (const ChannelClosed&) {
        } catch (...) {
            failure = std::current_exception();
        }
        channel.finish(failure);
    });
}

// Closes the channel when the consumer leaves its scope early (by an
// exception), so that a producer waiting for a buffer wakes up and ends.
// Declare it after the producer's thread, so that it closes before the join.
template <class Buffer>
class ChannelGuard {
public:
    explicit ChannelGuard(BoundedChannel<Buffer>& channel) : channel_(channel) {}
    ~ChannelGuard() { channel_.close(); }
    ChannelGuard(const ChannelGuard&) = delete;
    ChannelGuard& operator=(const ChannelGuard&) = delete;

private:
    BoundedChannel<Buffer>& channel_;
};

// The whole of a two-thread pipeline: produce(channel) on a thread of its
// own, consume(buffer) here for each buffer in the order sent, each given
// back once consumed. Returns when both sides are done; a failure of either
// ends both and is thrown here (the producer's once the buffers it sent
// before failing are consumed).
template <class Buffer, class Consume>
void run_pipeline(BoundedChannel<Buffer>& channel, std::function<void(BoundedChannel<Buffer>&)> produce,
                  Consume consume) {
    std::jthread producer = run_producer<Buffer>(channel, std::move(produce));
    ChannelGuard<Buffer> guard(channel);
    while (Buffer* buffer = channel.receive()) {
        consume(*buffer);
        channel.release(buffer);
    }
}

}  // namespace qso
