#include "adif/lookahead_buffer.h"

#include <algorithm>
#include <cstring>

namespace qso::adif {
namespace {

// Bytes behind the buffer, so that a name can be loaded as whole words even
// when it ends the data read so far.
constexpr std::size_t kPadding = 16;

// A buffer of `size` bytes and the padding behind it. Only the padding is
// cleared: pages of a large buffer that a short input never reaches are
// never touched.
std::unique_ptr<char[]> fresh_buffer(std::size_t size) {
    auto buf = std::make_unique_for_overwrite<char[]>(size + kPadding);
    std::memset(buf.get() + size, 0, kPadding);
    return buf;
}

}  // namespace

LookaheadBuffer::LookaheadBuffer(ByteSource& source, std::size_t block_bytes, std::size_t lookahead_bytes)
    : source_(source),
      normal_capacity_(block_bytes + lookahead_bytes),
      capacity_(block_bytes + lookahead_bytes),
      buf_(fresh_buffer(block_bytes + lookahead_bytes)) {}

std::size_t LookaheadBuffer::read_into(std::size_t at, std::size_t capacity) {
    const std::size_t n = source_.read(buf_.get() + at, capacity);
    taken_ += n;
    if (n == 0) source_done_ = true;
    return n;
}

bool LookaheadBuffer::refill() {
    if (source_done_) return false;
    if (keeping_ && end_ < capacity_) {
        // Kept bytes stay; the new ones come behind them.
        const std::size_t n = read_into(end_, capacity_ - end_);
        end_ += n;
        return n != 0;
    }
    keeping_ = false;
    if (capacity_ != normal_capacity_) {
        // A grown buffer goes back to its size once it is used up.
        buf_ = fresh_buffer(normal_capacity_);
        capacity_ = normal_capacity_;
    }
    pos_ = end_ = 0;
    end_ = read_into(0, capacity_);
    return end_ != 0;
}

// Moves the bytes still needed (from pos(), or from the first kept byte) to
// the buffer's start, dropping the kept ones when `n` bytes from pos() on
// could not fit beside them.
void LookaheadBuffer::make_room(std::size_t n) {
    std::size_t from = keeping_ ? kept_ : pos_;
    if (keeping_ && pos_ - kept_ + n > capacity_) {
        keeping_ = false;
        from = pos_;
    }
    if (from != 0) {
        std::memmove(buf_.get(), buf_.get() + from, end_ - from);
        moved_ += end_ - from;
    }
    end_ -= from;
    pos_ -= from;
    kept_ -= std::min(kept_, from);
}

// A buffer twice the size (at most `limit`) holding the same bytes: a look
// ahead beyond the usual room grows with what the source really holds.
void LookaheadBuffer::grow(std::size_t limit) {
    const std::size_t size = std::min(2 * capacity_, limit);
    auto bigger = fresh_buffer(size);
    std::memcpy(bigger.get(), buf_.get(), end_);
    moved_ += end_;
    buf_ = std::move(bigger);
    capacity_ = size;
}

void LookaheadBuffer::fetch_ahead(std::size_t n) {
    if (pos_ + n > capacity_) make_room(n);
    while (end_ - pos_ < n) {
        if (end_ == capacity_) grow(pos_ + n);
        const std::size_t got = read_into(end_, capacity_ - end_);
        if (got == 0) return;
        end_ += got;
    }
}

AheadView LookaheadBuffer::peek(std::uint64_t offset, std::size_t n) {
    n = std::min(n, kPeekBytes);
    const std::uint64_t first = offset_of(pos_);
    const std::uint64_t skip = offset - first;
    if (offset + n <= taken_ || source_done_) {
        if (offset >= taken_) return {{}, source_done_};
        return {{buf_.get() + pos_ + skip, static_cast<std::size_t>(taken_ - offset)}, source_done_};
    }
    if (!offsets_unreadable_) {
        if (scratch_ && offset >= scratch_offset_ &&
            (offset + n <= scratch_offset_ + scratch_size_ || scratch_is_rest_)) {
            const std::size_t in = static_cast<std::size_t>(std::min<std::uint64_t>(offset - scratch_offset_, scratch_size_));
            return {{scratch_.get() + in, scratch_size_ - in}, scratch_is_rest_};
        }
        if (!scratch_) scratch_ = std::make_unique_for_overwrite<char[]>(2 * kPeekBytes);
        std::size_t got = 0;
        bool rest = false;
        while (got < 2 * kPeekBytes) {
            const std::optional<std::size_t> r = source_.read_at(offset + got, scratch_.get() + got, 2 * kPeekBytes - got);
            if (!r) {
                offsets_unreadable_ = true;
                break;
            }
            if (*r == 0) {
                rest = true;
                break;
            }
            got += *r;
        }
        moved_ += got;
        if (!offsets_unreadable_) {
            scratch_offset_ = offset;
            scratch_size_ = got;
            scratch_is_rest_ = rest;
            return {{scratch_.get(), got}, rest};
        }
    }
    // A stream: hold the bytes up to the ones asked for, within the bound.
    const std::uint64_t want = skip + n;
    ensure_ahead(static_cast<std::size_t>(std::min<std::uint64_t>(want, kMaxStreamLookahead)));
    if (offset >= taken_) return {{}, source_done_};
    return {{buf_.get() + pos_ + skip, static_cast<std::size_t>(taken_ - offset)}, source_done_};
}

void LookaheadBuffer::keep_from_here() {
    keeping_ = true;
    kept_ = pos_;
}

void LookaheadBuffer::back_to_kept() {
    moved_ += pos_ - kept_;  // read again
    pos_ = kept_;
    keeping_ = false;
}

bool LookaheadBuffer::restart() {
    if (!source_.rewind()) return false;
    taken_ = 0;
    pos_ = end_ = 0;
    source_done_ = false;
    keeping_ = false;
    scratch_.reset();
    scratch_size_ = 0;
    return true;
}

}  // namespace qso::adif
