#include "log/row_pipeline.h"

#include <utility>

namespace qso {

namespace {

void read_rows(TableCursor& cursor, BoundedChannel<RowBatch>& channel) {
    for (bool more = true; more;) {
        RowBatch* batch = channel.acquire();
        batch->clear();
        try {
            while (batch->size() < RowPipeline::kRowsPerBatch && (more = cursor.next())) cursor.copy_row(*batch);
        } catch (...) {
            // The rows read before the failure go first.
            if (batch->size() > 0) channel.send(batch);
            throw;
        }
        if (batch->size() > 0) {
            channel.send(batch);
        } else {
            channel.release(batch);
        }
    }
}

}  // namespace

RowPipeline::RowPipeline(TableCursor& cursor)
    : thread_(run_producer<RowBatch>(channel_, [&cursor](auto& channel) { read_rows(cursor, channel); })) {}

RowPipeline::~RowPipeline() {
    channel_.close();  // wakes the reader if it waits for a batch
    // The jthread joins here.
}

const RowBatch* RowPipeline::next() {
    if (held_) channel_.release(std::exchange(held_, nullptr));
    held_ = channel_.receive();
    return held_;
}

}  // namespace qso
