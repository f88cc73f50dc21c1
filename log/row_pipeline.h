// Reads a table cursor on a thread of its own, copying its rows into
// batches, while the caller converts and writes the batches already read:
// the engine's work and ours run side by side. A few batches in flight keep
// the memory flat however long the log.
#pragma once

#include <cstddef>
#include <thread>

#include "common/bounded_channel.h"
#include "log/table_cursor.h"
#include "log/row_batch.h"

namespace qso {

class RowPipeline {
public:
    static constexpr std::size_t kRowsPerBatch = 512;
    static constexpr std::size_t kBatches = 4;

    // Starts reading `cursor`, which must outlive this object and is used
    // only by the reading thread until next() has returned nullptr.
    explicit RowPipeline(TableCursor& cursor);
    // Stops the reading thread when the caller gave up early (its write
    // failed); never throws.
    ~RowPipeline();
    RowPipeline(const RowPipeline&) = delete;
    RowPipeline& operator=(const RowPipeline&) = delete;

    // The next batch of rows in the cursor's order, valid until the next
    // call; nullptr after the last. Throws what the cursor threw, once the
    // rows read before it have been handed out.
    const RowBatch* next();

private:
    BoundedChannel<RowBatch> channel_{kBatches};
    RowBatch* held_ = nullptr;  // the batch the caller holds, if any
    std::jthread thread_;       // last: started once the channel is ready
};

}  // namespace qso
