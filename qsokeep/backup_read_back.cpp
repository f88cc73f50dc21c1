/*
 * Carries the written bytes from feed() to an ADIF reader on a second thread through a queue of at
 * most 16 blocks guarded by one mutex. The reader takes one block at a time into `current_`, which
 * only that thread touches. Emptied blocks return through `spare_` so their storage is reused.
 * close() ends the input, stop() unwinds the reader through Stopped, and the reader's
 * reader_finished() keeps push() from waiting on a reader that is gone.
 */
#include "qsokeep/backup_read_back.h"

#include <algorithm>
#include <cstring>

namespace qso {

namespace {

// Blocks waiting to be read; the writer hands on blocks of about 64 KiB.
constexpr std::size_t kBlocksInFlight = 16;

// Thrown inside the reader to unwind it when the reading is abandoned.
struct Stopped {};

}  // namespace

// The lock is taken only once the current block is used up; `current_` and `at_` belong to the
// reading thread alone.
std::size_t BackupReadBack::Channel::read(char* buf, std::size_t capacity) {
    if (at_ == current_.size()) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || closed_ || !full_.empty(); });
        if (stopped_) throw Stopped{};
        // The first call has no block yet, and its empty string would give no storage worth
        // reusing.
        if (current_.capacity() != 0) spare_.push_back(std::move(current_));
        current_.clear();
        at_ = 0;
        if (full_.empty()) return 0;  // closed, and every byte read
        current_ = std::move(full_.front());
        full_.pop_front();
        // Wakes a push() waiting for the queue to drop below 16 blocks.
        changed_.notify_all();
    }
    const std::size_t n = std::min(capacity, current_.size() - at_);
    std::memcpy(buf, current_.data() + at_, n);
    at_ += n;
    return n;
}

void BackupReadBack::Channel::push(std::string_view bytes) {
    if (bytes.empty()) return;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return reader_finished_ || full_.size() < kBlocksInFlight; });
    if (reader_finished_) return;  // it failed; finish() says why
    std::string block;
    if (!spare_.empty()) {
        block = std::move(spare_.back());
        spare_.pop_back();
    }
    // Reuses the spare block's storage when it is large enough.
    block.assign(bytes);
    full_.push_back(std::move(block));
    changed_.notify_all();
}

void BackupReadBack::Channel::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

void BackupReadBack::Channel::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
}

void BackupReadBack::Channel::reader_finished() {
    std::lock_guard lock(mutex_);
    reader_finished_ = true;
    changed_.notify_all();
}

BackupReadBack::BackupReadBack(RecordSink& sink)
    : thread_([this, &sink] {
          try {
              AdifReader reader(channel_, sink);
              reader.read_all();
              records_ = reader.stats().records;
          } catch (const Stopped&) {
          } catch (...) {
              failure_ = std::current_exception();
          }
          // Reached after a stop or a failure too, so push() never waits forever.
          channel_.reader_finished();
      }) {}

BackupReadBack::~BackupReadBack() {
    if (thread_.joinable()) {
        // Without stop(), a reader waiting for bytes that never come would block the join.
        channel_.stop();
        thread_.join();
    }
}

void BackupReadBack::feed(std::string_view bytes) { channel_.push(bytes); }

std::uint64_t BackupReadBack::finish() {
    channel_.close();
    if (thread_.joinable()) thread_.join();
    if (failure_) std::rethrow_exception(failure_);
    return records_;
}

}  // namespace qso
