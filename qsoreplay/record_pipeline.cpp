#include "qsoreplay/record_pipeline.h"

#include <algorithm>
#include <vector>

#include "common/bounded_channel.h"

namespace qso {

namespace {

// The first batches are small, so that storing starts as soon as the first
// records are read; each next one holds twice as many, up to
// kRecordsPerBatch. A few batches in flight bound the memory whatever the
// file size.
constexpr std::size_t kFirstBatchRecords = 32;
constexpr std::size_t kBatchesInFlight = 4;

// The prepared records of a batch, one after another; ends[i] is where the
// i-th one ends. Reused with its storage, so a long run allocates nothing
// after its first batches.
struct PreparedBatch {
    std::string bytes;
    std::vector<std::size_t> ends;
};
using BatchChannel = BoundedChannel<PreparedBatch>;

// The reader's sink on the reading thread: prepares each record into the
// current batch and sends full batches across.
class BatchingSink final : public adif::RecordSink {
public:
    BatchingSink(BatchChannel& channel, StagedRecordSink& stages) : channel_(channel), stages_(stages) {}

    void store_record(adif::CapturedValues& values) override {
        if (!batch_) start_batch();
        const std::size_t mark = batch_->bytes.size();
        try {
            stages_.prepare(values, batch_->bytes);
        } catch (...) {
            // Nothing of a record that failed is sent.
            batch_->bytes.resize(mark);
            throw;
        }
        batch_->ends.push_back(batch_->bytes.size());
        if (batch_->ends.size() == capacity_) flush();
    }
    // Runs read(), which hands this sink its records; the records read
    // before a failure still reach the storing side, ahead of it.
    template <class Read>
    void fill(Read read) {
        try {
            read();
        } catch (...) {
            flush();
            throw;
        }
        flush();
    }

private:
    void start_batch() {
        batch_ = channel_.acquire();
        batch_->bytes.clear();
        batch_->ends.clear();
        capacity_ = std::min(kRecordsPerBatch, kFirstBatchRecords << std::min<std::size_t>(batches_++, 16));
    }
    // Sends the records prepared so far, if any.
    void flush() {
        if (batch_ && !batch_->ends.empty()) channel_.send(batch_);
        batch_ = nullptr;
    }

    BatchChannel& channel_;
    StagedRecordSink& stages_;
    PreparedBatch* batch_ = nullptr;
    std::size_t capacity_ = 0;  // records the current batch takes before it is sent
    std::size_t batches_ = 0;   // batches started so far
};

}  // namespace

adif::ReaderStats read_records_in_background(adif::ByteSource& source, StagedRecordSink& sink) {
    BatchChannel channel(kBatchesInFlight);
    adif::ReaderStats stats;  // written by the reading thread, read after it has joined
    run_pipeline<PreparedBatch>(
        channel,
        [&](BatchChannel& ch) {
            BatchingSink batching(ch, sink);
            batching.fill([&] {
                adif::AdifReader reader(source, batching);
                reader.read_all();
                stats = reader.stats();
            });
        },
        [&](PreparedBatch& batch) {
            const std::string_view bytes = batch.bytes;
            std::size_t start = 0;
            for (const std::size_t end : batch.ends) {
                sink.store_prepared(bytes.substr(start, end - start));
                start = end;
            }
        });
    return stats;
}

}  // namespace qso
