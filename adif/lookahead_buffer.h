// The reader's window on its byte source: blocks of bytes in one buffer, with
// room behind a block so that a decision at the current byte can look a
// bounded distance ahead (a tag, whether a value's text ends) without the
// scanner caring where a block ends. Decisions that must look further (as far
// as a declared length says) peek(): bytes at their offset for a source that
// can read there, so memory stays at one buffer whatever the input; a stream
// that cannot (a pipe) has its buffer grown instead, up to kMaxStreamLookahead.
//
// The bytes of a file's first block can be kept (keep_from_here) so that the
// reading can go back to them without reading the source again: a file that
// turns out to have no header is read again from its start even when it is a
// pipe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "adif/ahead.h"
#include "adif/byte_source.h"

namespace qso::adif {

// How far a stream that cannot be read at an offset may be held for a look
// ahead. Beyond it, a decision sees no further and takes the plain reading.
inline constexpr std::size_t kMaxStreamLookahead = std::size_t{64} << 20;

class LookaheadBuffer {
public:
    // Blocks of `block_bytes` are read at a time; ensure_ahead() may ask for
    // up to `lookahead_bytes`.
    LookaheadBuffer(ByteSource& source, std::size_t block_bytes, std::size_t lookahead_bytes);
    LookaheadBuffer(const LookaheadBuffer&) = delete;
    LookaheadBuffer& operator=(const LookaheadBuffer&) = delete;

    // The bytes [pos(), end()) of base() are the ones not yet consumed. At
    // least 16 more bytes are readable after end() (of no meaning), so a
    // short name can be loaded as whole words.
    const char* base() const { return buf_.get(); }
    std::size_t pos() const { return pos_; }
    std::size_t end() const { return end_; }
    std::size_t available() const { return end_ - pos_; }
    void set_pos(std::size_t pos) { pos_ = pos; }
    void advance(std::size_t n) { pos_ += n; }
    char at(std::size_t i) const { return buf_[i]; }

    // Starts a new block once the current one is used up; false at the end.
    bool refill();
    // Makes at least `n` (up to the lookahead size) bytes from pos() on
    // readable, unless the source ends first. Asked before every tag, and
    // mostly already true: only the rest is out of line.
    void ensure_ahead(std::size_t n) {
        if (end_ - pos_ < n && !source_done_) fetch_ahead(n);
    }
    // Whether the source has ended: [pos(), end()) is all that is left.
    bool source_done() const { return source_done_; }

    // Bytes taken from the source since the start (or the last restart).
    std::uint64_t taken() const { return taken_; }
    // The source offset of a buffer position.
    std::uint64_t offset_of(std::size_t buffer_pos) const { return taken_ - end_ + buffer_pos; }

    // The bytes from source offset `offset` (at or after pos()) on: at least
    // `n` (at most kPeekBytes) unless the input ends first. Does not consume
    // them; the view stays valid until the next call of any member.
    AheadView peek(std::uint64_t offset, std::size_t n);
    static constexpr std::size_t kPeekBytes = std::size_t{1} << 16;
    // A peek that reads at an offset reads what it was asked for, and at
    // least this much: a decision's next looks (a tag, the blanks before it)
    // mostly fall into it, and no look reads much more than it needs, so
    // that looks far ahead cost what they look at.
    static constexpr std::size_t kMinPeekRead = 1024;

    // Keeps every byte from pos() on in the buffer, as long as they fit in
    // it, so that back_to_kept() can return to them.
    void keep_from_here();
    // Whether the kept bytes are all still there.
    bool keeping() const { return keeping_; }
    // Goes back to the first kept byte (only while keeping()) and ends the keeping.
    void back_to_kept();
    // Ends the keeping where the reading is.
    void stop_keeping() { keeping_ = false; }

    // Starts again at the source's first byte; false when it cannot.
    bool restart();

    // Bytes moved inside the buffer, copied into a bigger one, read at an
    // offset for peek() or gone back to (back_to_kept) since the start: the
    // buffer's share of the work a reading does beyond taking each byte once.
    std::uint64_t bytes_moved() const { return moved_; }
    // Of those, the bytes read at an offset for peek().
    std::uint64_t bytes_read_at() const { return read_at_; }

private:
    void fetch_ahead(std::size_t n);
    void make_room(std::size_t n);
    void relocate(std::size_t from, std::size_t size);
    std::size_t max_capacity() const;
    std::size_t read_into(std::size_t at, std::size_t capacity);

    ByteSource& source_;
    std::size_t normal_capacity_;
    std::size_t capacity_;
    std::unique_ptr<char[]> buf_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool source_done_ = false;
    std::uint64_t taken_ = 0;

    bool keeping_ = false;
    std::size_t kept_ = 0;  // buffer position of the first kept byte

    // Bytes read at an offset for peek(): [scratch_offset_, + scratch_size_).
    std::unique_ptr<char[]> scratch_;
    std::uint64_t scratch_offset_ = 0;
    std::size_t scratch_size_ = 0;
    bool scratch_is_rest_ = false;
    bool offsets_unreadable_ = false;  // the source cannot be read at an offset
    std::uint64_t moved_ = 0;
    std::uint64_t read_at_ = 0;
};

// The bytes after a fixed source offset, for the decisions of length_repair.h.
class BufferAhead final : public Ahead {
public:
    BufferAhead(LookaheadBuffer& in, std::uint64_t offset) : in_(in), offset_(offset) {}
    AheadView from(std::uint64_t at, std::size_t n) override { return in_.peek(offset_ + at, n); }

private:
    LookaheadBuffer& in_;
    std::uint64_t offset_;
};

}  // namespace qso::adif
