#include "qsoreplay/record_pipeline.h"

#include <string>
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

// The prepared records of a batch, one after another; ends[i] is where the
// i-th one ends. Reused with its storage, so a long run allocates nothing
// after its first batches.
struct PreparedBatch {
    std::string bytes;
    std::vector<std::size_t> ends;
    void clear() {
        bytes.clear();
        ends.clear();
    }
};
using BatchChannel = BoundedChannel<PreparedBatch>;

// The reader's sink on the reading thread: prepares each record into the
// current batch and sends full batches across.
class BatchingSink final : public adif::RecordSink {
public:
    BatchingSink(BatchChannel& channel, StagedRecordSink& stages)
        : batches_(channel, kFirstBatchRecords, kRecordsPerBatch), stages_(stages) {}

    void store_record(adif::CapturedValues& values) override {
        PreparedBatch& batch = batches_.current();
        const std::size_t mark = batch.bytes.size();
        try {
            stages_.prepare(values, batch.bytes);
        } catch (...) {
            // Nothing of a record that failed is sent.
            batch.bytes.resize(mark);
            throw;
        }
        batch.ends.push_back(batch.bytes.size());
        batches_.filled();
    }
    // Runs read(), which hands this sink its records; the records read
    // before a failure still reach the storing side, ahead of it.
    template <class Read>
    void fill(Read read) {
        batches_.fill_then_flush(read);
    }

private:
    BatchSender<PreparedBatch> batches_;
    StagedRecordSink& stages_;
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
