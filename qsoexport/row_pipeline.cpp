/*
 * Runs a producer-consumer scheme over kBatches fixed batches, which are passed around by slot
 * index. The reader thread takes a free slot from empty_, fills it with up to kRowsPerBatch rows
 * and queues it on full_. next() first gives back the batch the caller held, then hands out the
 * oldest full one. A single mutex guards both queues, in_use_, done_ and failure_, and one
 * condition variable signals every change in either direction.
 */
#include "qsoexport/row_pipeline.h"

#include <utility>

namespace qso::exporter {

RowPipeline::RowPipeline(TableCursor& cursor) : cursor_(cursor) {
    for (std::size_t i = 0; i < kBatches; ++i) empty_.push_back(i);
    thread_ = std::jthread([this](std::stop_token stop) { read(stop); });
}

RowPipeline::~RowPipeline() {
    thread_.request_stop();  // wakes the reader through changed_ if it waits
    // The jthread joins here.
}

void RowPipeline::read(std::stop_token stop) {
    std::exception_ptr failure;
    try {
        bool more = true;
        while (more) {
            std::size_t slot;
            {
                std::unique_lock lock(mutex_);
                // The wait returns false only when stop was requested by the destructor; the
                // reader then leaves without setting done_, since nobody waits any more.
                if (!changed_.wait(lock, stop, [this] { return !empty_.empty(); })) return;
                slot = empty_.front();
                empty_.pop_front();
            }
            RowBatch& batch = batches_[slot];
            batch.clear();
            try {
                while (batch.size() < kRowsPerBatch && (more = cursor_.next())) batch.add(cursor_);
            } catch (...) {
                failure = std::current_exception();
                more = false;
            }
            std::lock_guard lock(mutex_);
            full_.push_back(slot);
            changed_.notify_all();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    failure_ = failure;
    done_ = true;
    changed_.notify_all();
}

const RowBatch* RowPipeline::next() {
    std::unique_lock lock(mutex_);
    // in_use_ equal to kBatches means no batch is held. Giving the held batch back here is what
    // ends the validity of the pointer returned by the previous call.
    if (in_use_ < kBatches) {
        empty_.push_back(in_use_);
        in_use_ = kBatches;
        changed_.notify_all();
    }
    for (;;) {
        changed_.wait(lock, [this] { return !full_.empty() || done_; });
        if (full_.empty()) {
            // The failure is only reached once full_ is empty. exchange clears it, so a further
            // call returns nullptr.
            if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
            return nullptr;
        }
        in_use_ = full_.front();
        full_.pop_front();
        if (batches_[in_use_].size() > 0) return &batches_[in_use_];
        // A batch cut short by a failure or the end may hold no row.
        empty_.push_back(in_use_);
        in_use_ = kBatches;
        changed_.notify_all();
    }
}

}  // namespace qso::exporter
