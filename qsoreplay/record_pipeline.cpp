#include "qsoreplay/record_pipeline.h"

#include <algorithm>
#include <vector>

#include "common/batch_filler.h"
#include "common/bounded_channel.h"

namespace qso {

namespace {

// The first batches are small, so that storing starts as soon as the first
// records are read; a few batches in flight bound the memory whatever the
// file size (common/batch_filler.h).
constexpr std::size_t kFirstBatchRecords = 32;
constexpr std::size_t kBatchesInFlight = 4;

using RecordBatch = Batch<adif::CapturedValues>;
using RecordChannel = BoundedChannel<RecordBatch>;

// The reader's sink on the reading thread: prepares each record, moves it
// into the current batch and sends full batches across.
class BatchingSink final : public adif::RecordSink {
public:
    BatchingSink(RecordChannel& channel, StagedRecordSink& stages)
        : batches_(channel, kFirstBatchRecords, kRecordsPerBatch), stages_(stages) {}

    void store_record(adif::CapturedValues& values) override {
        stages_.prepare(values);
        // A swap, not a copy: the reader empties what it gets back (an old
        // record of this batch) and reuses its storage.
        batches_.next().swap(values);
        batches_.filled();
    }
    // Runs read(), which hands this sink its records; the records read
    // before a failure still reach the storing side.
    template <class Read>
    void fill(Read read) {
        batches_.fill_then_flush(read);
    }

private:
    BatchFiller<adif::CapturedValues> batches_;
    StagedRecordSink& stages_;
};

}  // namespace

adif::ReaderStats read_records_in_background(adif::ByteSource& source, StagedRecordSink& sink) {
    RecordChannel channel(kBatchesInFlight);
    adif::ReaderStats stats;  // written by the reading thread, read after it has joined
    run_pipeline<RecordBatch>(
        channel,
        [&](RecordChannel& ch) {
            BatchingSink batching(ch, sink);
            batching.fill([&] {
                adif::AdifReader reader(source, batching);
                reader.read_all();
                stats = reader.stats();
            });
        },
        [&](RecordBatch& batch) {
            for (std::size_t i = 0; i < batch.used; ++i) sink.store_prepared(batch.items[i]);
        });
    return stats;
}

}  // namespace qso
