// The record writer alone: rows in memory to backup text in memory, so that
// neither SQLite nor the disk takes part.
#include <benchmark/benchmark.h>

#include "bench/micro_common.h"

namespace {

using namespace qso::bench;

// One pass writes the whole log, as a backup run does.
void BM_WriteBackup(benchmark::State& state) {
    const auto& rows = micro_log();
    std::string out;
    out.reserve(micro_backup().size());
    std::string record;
    LogRowView view;
    for (auto _ : state) {
        out.clear();
        for (const LogRow& row : rows) {
            view.reset(&row);
            qso::adif::build_adif_record(view, record);
            qso::adif::append_with_crlf(out, record);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    if (out != micro_backup()) state.SkipWithError("writer output differs between passes");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows.size()));
    state.counters["rows"] = static_cast<double>(rows.size());
}

// The record building without the line-end conversion.
void BM_BuildRecords(benchmark::State& state) {
    const auto& rows = micro_log();
    std::string record;
    LogRowView view;
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const LogRow& row : rows) {
            view.reset(&row);
            qso::adif::build_adif_record(view, record);
            bytes += record.size();
            benchmark::DoNotOptimize(record.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * rows.size()));
}

}  // namespace

BENCHMARK(BM_WriteBackup)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuildRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
