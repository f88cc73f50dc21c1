#include "adif/lookahead_buffer.h"

#include <cstring>

namespace qso::adif {
namespace {

// Zeroed bytes behind the buffer, so that a name can be loaded as whole words
// even when it ends the data read so far.
constexpr std::size_t kPadding = 16;

}  // namespace

LookaheadBuffer::LookaheadBuffer(ByteSource& source, std::size_t block_bytes, std::size_t lookahead_bytes)
    : source_(source),
      capacity_(block_bytes + lookahead_bytes),
      buf_(std::make_unique<char[]>(block_bytes + lookahead_bytes + kPadding)) {}

bool LookaheadBuffer::refill() {
    if (source_done_) return false;
    pos_ = end_ = 0;
    const std::size_t n = source_.read(buf_.get(), capacity_);
    if (n == 0) {
        source_done_ = true;
        return false;
    }
    end_ = n;
    taken_ += n;
    return true;
}

void LookaheadBuffer::ensure_ahead(std::size_t n) {
    if (end_ - pos_ >= n || source_done_) return;
    if (pos_ != 0) {
        std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    while (end_ < n) {
        const std::size_t got = source_.read(buf_.get() + end_, capacity_ - end_);
        if (got == 0) {
            source_done_ = true;
            return;
        }
        end_ += got;
        taken_ += got;
    }
}

bool LookaheadBuffer::restart() {
    if (!source_.rewind()) return false;
    taken_ = 0;
    pos_ = end_ = 0;
    source_done_ = false;
    return true;
}

}  // namespace qso::adif
