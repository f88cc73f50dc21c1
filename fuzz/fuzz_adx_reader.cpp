// libFuzzer entry: arbitrary bytes as an ADX file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string failure = qso::fuzz::check_adx_reader({reinterpret_cast<const char*>(data), size});
    if (!failure.empty()) {
        std::fprintf(stderr, "ADX reader rule broken: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
