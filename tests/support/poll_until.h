// Waiting in tests for something another process does: checks a condition
// again and again until it holds or time runs out, instead of sleeping for a
// guessed while.
#pragma once

#include <chrono>
#include <functional>

namespace qso::test {

// Calls `holds` until it returns true (then true) or `limit` has passed
// (then false, after one last call). Sleeps `step` between calls.
bool poll_until(const std::function<bool()>& holds, std::chrono::milliseconds limit,
                std::chrono::milliseconds step = std::chrono::milliseconds(20));

}  // namespace qso::test
