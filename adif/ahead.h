// The bytes that follow a point of the input, as the reader's decisions see
// them: from the buffer when they are there, else read at their offset
// (files, memory) or by holding more of a stream, so that a decision may look
// as far ahead as a declared length says without the reader holding it all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qso::adif {

struct AheadView {
    std::string_view bytes;
    // `bytes` run to the end of the input. A view shorter than asked for
    // without it means the look ahead cannot reach further.
    bool is_rest = false;
};

class Ahead {
public:
    virtual ~Ahead() = default;
    // The bytes `at` bytes after the point: at least `n` of them unless the
    // input ends first (or the look ahead cannot reach further). The view
    // stays valid until the next call.
    virtual AheadView from(std::uint64_t at, std::size_t n) = 0;
};

// Bytes already in memory: all that can be seen (all that is left of the
// input when `is_rest`).
class TextAhead final : public Ahead {
public:
    TextAhead(std::string_view text, bool is_rest) : text_(text), is_rest_(is_rest) {}
    AheadView from(std::uint64_t at, std::size_t) override {
        if (at >= text_.size()) return {{}, is_rest_};
        return {text_.substr(static_cast<std::size_t>(at)), is_rest_};
    }

private:
    std::string_view text_;
    bool is_rest_;
};

}  // namespace qso::adif
