// A failure reported by SQLite, with the engine's result code kept beside
// its message, so callers decide by code rather than by message text.
#pragma once

#include <string>

#include "common/errors.h"

namespace qso::sqlite {

// The primary result codes callers look at (the values of SQLite's own
// SQLITE_* constants, which this header does not include).
enum class ResultCode : int {
    busy = 5,
    locked = 6,
    read_only = 8,
    io_error = 10,
    corrupt = 11,
    full = 13,
    cant_open = 14,
    too_big = 18,
    constraint = 19,
    mismatch = 20,
    range = 25,
    not_a_database = 26,
};

// Reported as the table engine's error (EDBEngineError), as every database
// failure always has been.
class EngineError : public EDBEngineError {
public:
    EngineError(const std::string& message, int extended_code)
        : EDBEngineError(message), extended_code_(extended_code) {}

    // SQLite's extended result code (such as SQLITE_IOERR_READ).
    int extended_code() const noexcept { return extended_code_; }
    // Its primary result code, the low byte.
    int primary_code() const noexcept { return extended_code_ & 0xff; }
    bool is(ResultCode code) const noexcept { return primary_code() == static_cast<int>(code); }

private:
    int extended_code_;
};

}  // namespace qso::sqlite
