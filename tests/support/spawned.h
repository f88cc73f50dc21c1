// A program started in the background (POSIX): the test waits for its end
// with a deadline, and a program still running when the object goes is
// killed and reaped, whatever way the test left.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "tests/support/process.h"

namespace qso::test {

class Spawned {
public:
    // Starts `program` as spawn() does (its output goes to /dev/null).
    explicit Spawned(const std::string& program, const RunOptions& options = {});
    ~Spawned();
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;

    // The program's wait status (for WIFEXITED and friends) once it has
    // ended within `limit`; nothing while it still runs.
    std::optional<int> wait_for_end(std::chrono::milliseconds limit);

private:
    int pid_;
    std::optional<int> status_;  // set once the program has been reaped
};

}  // namespace qso::test
