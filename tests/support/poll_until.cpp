#include "tests/support/poll_until.h"

#include <thread>

namespace qso::test {

bool poll_until(const std::function<bool()>& holds, std::chrono::milliseconds limit,
                std::chrono::milliseconds step) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= deadline) return holds();
        std::this_thread::sleep_for(step);
    }
    return true;
}

}  // namespace qso::test
