// A byte source that hands its bytes out 1, 2, ... 7 at a time, as a pipe or
// a slow disk might. Like a pipe it cannot be read at an offset, and it may
// refuse to rewind. Used by the reader's tests and its fuzz oracle.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "adif/byte_source.h"

namespace qso::test {

class TrickleSource final : public adif::ByteSource {
public:
    // `first_step` starts the 1..7 cycle elsewhere, so that block edges fall
    // at other places of the same input.
    explicit TrickleSource(std::string_view bytes, bool can_rewind = true, std::size_t first_step = 0)
        : all_(bytes), rest_(bytes), step_(first_step), can_rewind_(can_rewind) {}
    std::size_t read(char* buf, std::size_t capacity) override {
        const std::size_t n = std::min({capacity, rest_.size(), std::size_t{1} + step_++ % 7});
        std::copy_n(rest_.data(), n, buf);
        rest_.remove_prefix(n);
        return n;
    }
    bool rewind() override {
        if (!can_rewind_) return false;
        rest_ = all_;
        return true;
    }

private:
    std::string_view all_;
    std::string_view rest_;
    std::size_t step_;
    bool can_rewind_;
};

}  // namespace qso::test
