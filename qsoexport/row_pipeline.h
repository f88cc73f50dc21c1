// Reads a table cursor on a thread of its own, copying its rows into
// batches, while the caller converts and writes the batches already read:
// the engine's work and ours run side by side. A few batches in flight keep
// the memory flat however long the log.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "log/table_cursor.h"
#include "qsoexport/row_batch.h"

namespace qso::exporter {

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
    void read(std::stop_token stop);

    TableCursor& cursor_;
    std::vector<RowBatch> batches_{kBatches};
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<std::size_t> full_;   // batches read, in order
    std::deque<std::size_t> empty_;  // batches free for the reader
    std::size_t in_use_ = kBatches;  // the batch the caller holds, if any
    bool done_ = false;
    std::exception_ptr failure_;
    std::jthread thread_;  // last: started once everything above is ready
};

}  // namespace qso::exporter
