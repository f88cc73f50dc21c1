// The reader's window on its byte source: blocks of bytes in one buffer, with
// room behind a block so that a decision at the current byte can look a
// bounded distance ahead (a tag, a UTF-8 reading, whether a length is exact)
// without the scanner caring where a block ends. Memory stays at one buffer
// whatever the size of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "adif/byte_source.h"

namespace qso::adif {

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
    // readable, unless the source ends first.
    void ensure_ahead(std::size_t n);
    // Whether the source has ended: [pos(), end()) is all that is left.
    bool source_done() const { return source_done_; }

    // Bytes taken from the source since the start (or the last restart).
    std::uint64_t taken() const { return taken_; }
    // The source offset of a buffer position.
    std::uint64_t offset_of(std::size_t buffer_pos) const { return taken_ - end_ + buffer_pos; }

    // Starts again at the source's first byte; false when it cannot.
    bool restart();

private:
    ByteSource& source_;
    std::size_t capacity_;
    std::unique_ptr<char[]> buf_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool source_done_ = false;
    std::uint64_t taken_ = 0;
};

}  // namespace qso::adif
