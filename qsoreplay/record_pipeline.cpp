#include "qsoreplay/record_pipeline.h"

#include <algorithm>
#include <vector>

#include "common/bounded_channel.h"

namespace qso {

namespace {

// Records travel in batches, so the threads meet once per batch, not per
// record; a few batches in flight bound the memory whatever the file size.
// The first batches are small, so that storing starts as soon as the first
// records are read (a small file is stored while it is still being read);
// later ones grow to kRecordsPerBatch, where a meeting costs nothing to speak
// of. A batch's records are made as they are first needed: a small file never
// pays for room it does not use.
constexpr std::size_t kFirstBatchRecords = 32;
constexpr std::size_t kBatchesInFlight = 4;

struct Batch {
    std::vector<CapturedValues> records;
    std::size_t used = 0;
};

using RecordChannel = BoundedChannel<Batch>;

// The reader's sink on the reading thread: prepares each record, moves it
// into the current batch and sends full batches across.
class BatchingSink final : public RecordSink {
public:
    BatchingSink(RecordChannel& channel, StagedRecordSink& stages) : channel_(channel), stages_(stages) {}

    void store_record(CapturedValues& values) override {
        stages_.prepare(values);
        if (!batch_) start_batch();
        // A swap, not a copy: the reader empties what it gets back (an old
        // record of this batch) and reuses its storage.
        batch_->records[batch_->used++].swap(values);
        if (batch_->used == capacity_) flush();
    }
    void flush() {
        if (batch_ && batch_->used) channel_.send(batch_);
        batch_ = nullptr;
    }

private:
    void start_batch() {
        batch_ = channel_.acquire();
        batch_->used = 0;
        capacity_ = std::min(kRecordsPerBatch, kFirstBatchRecords << std::min<std::size_t>(batches_++, 16));
        if (batch_->records.size() < capacity_) batch_->records.resize(capacity_);
    }

    RecordChannel& channel_;
    StagedRecordSink& stages_;
    Batch* batch_ = nullptr;
    std::size_t capacity_ = 0;  // records the current batch takes before it is sent
    std::size_t batches_ = 0;   // batches started so far
};

}  // namespace

ReaderStats read_records_in_background(ByteSource& source, StagedRecordSink& sink) {
    RecordChannel channel(kBatchesInFlight);
    ReaderStats stats;  // written by the reading thread, read after it has joined
    run_pipeline<Batch>(
        channel,
        [&](RecordChannel& ch) {
            BatchingSink batching(ch, sink);
            try {
                AdifReader reader(source, batching);
                reader.read_all();
                stats = reader.stats();
            } catch (const ChannelClosed&) {
                throw;
            } catch (...) {
                // Records read before a failure still reach the sink.
                batching.flush();
                throw;
            }
            batching.flush();
        },
        [&](Batch& batch) {
            for (std::size_t i = 0; i < batch.used; ++i) sink.store_prepared(batch.records[i]);
        });
    return stats;
}

}  // namespace qso
