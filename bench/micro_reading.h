// What the reader micro-benchmarks share: a sink that looks at every value
// and stores nothing, and the timed loop that reads one text in memory and
// checks the records it gave.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "adif/byte_source.h"
#include "adif/record_sink.h"

namespace qso::bench {

// Looks at each record the way a store would (every slot is read) without
// storing anything.
class CountingSink final : public adif::RecordSink {
public:
    void store_record(adif::CapturedValues& values) override {
        ++records;
        for (const std::string& s : values.slots) value_bytes += s.size();
    }
    std::uint64_t records = 0;
    std::uint64_t value_bytes = 0;
};

// Reads `text` with a Reader once per iteration; stops with `wrong` when it
// does not give `expected` records.
template <class Reader>
void read_counted(benchmark::State& state, const std::string& text, std::uint64_t expected, const char* wrong) {
    for (auto _ : state) {
        adif::MemoryByteSource src(text);
        CountingSink sink;
        Reader reader(src, sink);
        reader.read_all();
        benchmark::DoNotOptimize(sink.value_bytes);
        if (sink.records != expected) {
            state.SkipWithError(wrong);
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace qso::bench
