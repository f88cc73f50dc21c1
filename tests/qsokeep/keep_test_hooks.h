// Built into the tests' own copy of qsokeep (qsokeep_test_hooks) only: a byte
// of the new backup changed on its way to the file, as a faulty disk or
// writer would change it, so that a test can see --verify catch it in the
// real program. QSO_TEST_CHANGE_BYTE=N flips the lowest bit of the file's
// byte N (from 0); without it nothing changes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

namespace qso::test_hooks {

inline std::function<void(std::string&, std::uint64_t)> changed_byte() {
    const char* at = std::getenv("QSO_TEST_CHANGE_BYTE");
    if (!at || !*at) return {};
    const std::uint64_t n = std::strtoull(at, nullptr, 10);
    return [n](std::string& bytes, std::uint64_t offset) {
        if (n >= offset && n - offset < bytes.size()) bytes[n - offset] = static_cast<char>(bytes[n - offset] ^ 1);
    };
}

}  // namespace qso::test_hooks
