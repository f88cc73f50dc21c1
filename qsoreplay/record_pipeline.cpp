#include "qsoreplay/record_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace qso {

namespace {

// Records travel in batches, so the threads meet once per batch, not per
// record; a few batches in flight bound the memory whatever the file size.
// The first batches are small, so that storing starts as soon as the first
// records are read (a small file is stored while it is still being read);
// later ones grow to kRecordsPerBatch, where a meeting costs nothing to speak
// of. Batches are made as they are first needed: a small file never pays for
// room it does not use.
constexpr std::size_t kFirstBatchRecords = 32;
constexpr std::size_t kBatchesInFlight = 4;

struct Batch {
    std::vector<CapturedValues> records;
    std::size_t used = 0;
    std::size_t capacity = 0;  // records this batch takes before it is sent
};

// Thrown inside the reading thread to unwind the reader once the storing
// side has given up.
struct Stopped {};

class Channel {
public:
    // Reading side: an empty batch, with room for as many records as the
    // batches sent so far call for.
    std::unique_ptr<Batch> take_free() {
        std::unique_ptr<Batch> b;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopped_ || !free_.empty() || made_ < kBatchesInFlight; });
            if (stopped_) throw Stopped{};
            if (!free_.empty()) {
                b = std::move(free_.front());
                free_.pop_front();
            } else {
                ++made_;
            }
        }
        if (!b) b = std::make_unique<Batch>();
        b->capacity = std::min(kRecordsPerBatch, kFirstBatchRecords << std::min<std::size_t>(taken_++, 16));
        if (b->records.size() < b->capacity) b->records.resize(b->capacity);
        return b;
    }
    void send(std::unique_ptr<Batch> b) {
        std::lock_guard lock(mutex_);
        full_.push_back(std::move(b));
        changed_.notify_all();
    }
    void finish(std::exception_ptr failure) {
        std::lock_guard lock(mutex_);
        finished_ = true;
        failure_ = failure;
        changed_.notify_all();
    }

    // Storing side: the next full batch, or nullptr once the reading is over.
    std::unique_ptr<Batch> receive() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return finished_ || !full_.empty(); });
        if (full_.empty()) return nullptr;
        auto b = std::move(full_.front());
        full_.pop_front();
        return b;
    }
    void give_back(std::unique_ptr<Batch> b) {
        std::lock_guard lock(mutex_);
        b->used = 0;
        free_.push_back(std::move(b));
        changed_.notify_all();
    }
    void stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    std::exception_ptr failure() {
        std::lock_guard lock(mutex_);
        return failure_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Batch>> free_, full_;
    std::size_t made_ = 0;   // batches made so far, at most kBatchesInFlight
    std::size_t taken_ = 0;  // batches handed to the reading side (its thread only)
    bool finished_ = false;
    bool stopped_ = false;
    std::exception_ptr failure_;
};

// The reader's sink on the reading thread: prepares each record, moves it
// into the current batch and sends full batches across.
class BatchingSink final : public RecordSink {
public:
    BatchingSink(Channel& channel, StagedRecordSink& stages) : channel_(channel), stages_(stages) {}

    void store_record(CapturedValues& values) override {
        stages_.prepare(values);
        if (!batch_) batch_ = channel_.take_free();
        // A swap, not a copy: the reader empties what it gets back (an old
        // record of this batch) and reuses its storage.
        batch_->records[batch_->used++].swap(values);
        if (batch_->used == batch_->capacity) flush();
    }
    void flush() {
        if (batch_ && batch_->used) channel_.send(std::move(batch_));
        batch_.reset();
    }

private:
    Channel& channel_;
    StagedRecordSink& stages_;
    std::unique_ptr<Batch> batch_;
};

}  // namespace

ReaderStats read_records_in_background(ByteSource& source, StagedRecordSink& sink) {
    Channel channel;
    ReaderStats stats;  // written by the reading thread, read after it has joined
    std::jthread reading([&] {
        BatchingSink batching(channel, sink);
        std::exception_ptr failure;
        try {
            AdifReader reader(source, batching);
            reader.read_all();
            stats = reader.stats();
        } catch (const Stopped&) {
        } catch (...) {
            failure = std::current_exception();
        }
        // Records read before a failure still reach the sink.
        try {
            batching.flush();
        } catch (...) {
        }
        channel.finish(failure);
    });

    try {
        while (auto batch = channel.receive()) {
            for (std::size_t i = 0; i < batch->used; ++i) sink.store_prepared(batch->records[i]);
            channel.give_back(std::move(batch));
        }
    } catch (...) {
        channel.stop();
        reading.join();
        throw;
    }
    reading.join();
    if (auto failure = channel.failure()) std::rethrow_exception(failure);
    return stats;
}

}  // namespace qso
