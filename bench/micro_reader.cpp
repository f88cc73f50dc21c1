// The ADIF reader alone, on the writer's backup of the generated log held in
// memory: no file system, no SQLite, just the byte loop and the sink calls.
#include <benchmark/benchmark.h>

#include "bench/micro_common.h"
#include "bench/micro_reading.h"
#include "adif/adif_reader.h"
#include "adif/byte_source.h"

namespace {

using namespace qso::bench;

void BM_ReadBackup(benchmark::State& state) {
    const std::string& backup = micro_backup();
    const std::uint64_t expected = micro_log().size();
    read_counted<qso::adif::AdifReader>(state, backup, expected, "the reader did not hand over one record per row");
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
    read_counted<qso::adif::AdifReader>(state, input, 2, "the value holding tag text was not read whole");
}

}  // namespace

BENCHMARK(BM_ReadBackup)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadTagTextValue)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
