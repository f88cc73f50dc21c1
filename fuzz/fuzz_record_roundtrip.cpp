// libFuzzer entry: arbitrary bytes decoded into a contact row, written as a
// record and read back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = qso::fuzz::check_record_roundtrip({reinterpret_cast<const char*>(data), size});
    if (!failure.empty()) {
        std::fprintf(stderr, "round trip rule broken: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
