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
// could not fit beside them. A move that would cost more than the bytes
// used up since the last one (a stream held far ahead, whose look reaches a
// little further each time) is a bigger buffer instead, so that holding the
// bytes costs a bounded number of copies of each.
void LookaheadBuffer::make_room(std::size_t n) {
    std::size_t from = keeping_ ? kept_ : pos_;
    if (keeping_ && pos_ - kept_ + n > capacity_) {
        keeping_ = false;
        from = pos_;
    }
    if (!keeping_ && from < end_ - from) {
        relocate(from, std::max(pos_ - from + n, std::min(2 * capacity_, max_capacity())));
        return;
    }
    if (from != 0) {
        std::memmove(buf_.get(), buf_.get() + from, end_ - from);
        moved_ += end_ - from;
    }
    end_ -= from;
    pos_ -= from;
    kept_ -= std::min(kept_, from);
}

// A buffer of `size` bytes holding the bytes from buffer position `from` on.
void LookaheadBuffer::relocate(std::size_t from, std::size_t size) {
    auto bigger = fresh_buffer(size);
    std::memcpy(bigger.get(), buf_.get() + from, end_ - from);
    moved_ += end_ - from;
    buf_ = std::move(bigger);
    capacity_ = size;
    end_ -= from;
    pos_ -= from;
    kept_ -= std::min(kept_, from);
}

// The largest buffer a look ahead grows to by doubling (a look may still ask
// for a little more).
std::size_t LookaheadBuffer::max_capacity() const { return normal_capacity_ + kMaxStreamLookahead; }

void LookaheadBuffer::fetch_ahead(std::size_t n) {
    if (pos_ + n > capacity_) make_room(n);
    while (end_ - pos_ < n) {
        // Twice the size, so that a look ahead that grows with what the
        // source really holds copies each byte a bounded number of times.
        if (end_ == capacity_) relocate(0, std::max(pos_ + n, std::min(2 * capacity_, max_capacity())));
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
        if (!scratch_) scratch_ = std::make_unique_for_overwrite<char[]>(kPeekBytes);
        const std::size_t want = std::max(n, kMinPeekRead);
        std::size_t got = 0;
        bool rest = false;
        while (got < want) {
            const std::optional<std::size_t> r = source_.read_at(offset + got, scratch_.get() + got, want - got);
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
        read_at_ += got;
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
