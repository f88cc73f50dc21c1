// The ADIF reader alone, on the writer's backup of the generated log held in
// memory: no file system, no SQLite, just the byte loop and the sink calls.
#include <benchmark/benchmark.h>

#include "bench/micro_common.h"
#include "adif/adif_reader.h"
#include "adif/byte_source.h"

namespace {

using namespace qso::bench;

// Looks at each record the way a store would (every slot is read) without
// storing anything.
class CountingSink final : public qso::adif::RecordSink {
public:
    void store_record(qso::adif::CapturedValues& values) override {
        ++records;
        for (const std::string& s : values.slots) value_bytes += s.size();
    }
    std::uint64_t records = 0;
    std::uint64_t value_bytes = 0;
};

void BM_ReadBackup(benchmark::State& state) {
    const std::string& backup = micro_backup();
    const std::uint64_t expected = micro_log().size();
    for (auto _ : state) {
        qso::adif::MemoryByteSource src(backup);
        CountingSink sink;
        qso::adif::AdifReader reader(src, sink);
        reader.read_all();
        benchmark::DoNotOptimize(sink.value_bytes);
        if (sink.records != expected) {
            state.SkipWithError("the reader did not hand over one record per row");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * backup.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * expected));
    state.counters["backup_MB"] = static_cast<double>(backup.size()) / 1e6;
}

// One contact whose remarks hold 1 MB of end-of-record tag text, with an
// exact length as the backup writes it: each byte is looked at a bounded
// number of times (a rescan at each "<" once took seconds here).
void BM_ReadTagTextValue(benchmark::State& state) {
    std::string text;
    while (text.size() < (std::size_t{1} << 20)) text += "<eor>";
    const std::string input =
        "<call:4>K1AB<comment:" + std::to_string(text.size()) + ">" + text + "<eor>\r\n<call:4>W1AW<eor>\r\n";
    for (auto _ : state) {
        qso::adif::MemoryByteSource src(input);
        CountingSink sink;
        qso::adif::AdifReader reader(src, sink);
        reader.read_all();
        benchmark::DoNotOptimize(sink.value_bytes);
        if (sink.records != 2) {
            state.SkipWithError("the value holding tag text was not read whole");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}

}  // namespace

BENCHMARK(BM_ReadBackup)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadTagTextValue)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
