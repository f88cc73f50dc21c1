// The ADX reader beside the ADI reader, on the standard ADI and ADX export
// of the generated log held in memory: what reading the XML form costs.
#include <benchmark/benchmark.h>

#include "adif/adi_writer.h"
#include "adif/adif_reader.h"
#include "adif/adx_reader.h"
#include "adif/adx_writer.h"
#include "adif/byte_source.h"
#include "adif/standard_fields.h"
#include "bench/micro_common.h"
#include "bench/micro_reading.h"

namespace {

using namespace qso::bench;

// The export of micro_log() in one form.
std::string export_text(bool adx) {
    // The ADX text is opened with its own header and, unlike the ADI text, is closed by
    // append_adx_end after the last record, so a reader sees one whole document.
    std::string out;
    const qso::adif::ExportHeader header{"1.0", "20261214 000000"};
    if (adx) qso::adif::append_adx_header(header, out);
    else qso::adif::append_adi_header(header, out);
    // The same record, tally and row view are passed for every row, so each row is built into the
    // storage the previous row used.
    qso::adif::ExportRecord record;
    qso::adif::ExportTally tally;
    LogRowView view;
    for (const LogRow& row : micro_log()) {
        view.reset(&row);
        qso::adif::build_export_record(view, adx ? qso::adif::FileForm::Adx : qso::adif::FileForm::Adi, record, tally);
        if (adx) qso::adif::append_adx_record(record, out);
        else qso::adif::append_adi_record(record, out);
    }
    if (adx) qso::adif::append_adx_end(out);
    return out;
}

template <class Reader>
void read_export(benchmark::State& state, const std::string& text) {
    // One record per generated row is the check. Items are counted as iterations times rows, and
    // file_MB is bytes over a million, so 30,000,000 bytes shows as 30.
    const std::uint64_t expected = micro_log().size();
    read_counted<Reader>(state, text, expected, "the reader did not hand over one record per row");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * expected));
    state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_ReadExportAdi(benchmark::State& state) {
    // Being static, the export text is built on the first call, before read_counted's timed loop,
    // and is reused by later runs of this benchmark.
    static const std::string text = export_text(false);
    read_export<qso::adif::AdifReader>(state, text);
}

void BM_ReadExportAdx(benchmark::State& state) {
    static const std::string text = export_text(true);
    read_export<qso::adif::AdxReader>(state, text);
}

}  // namespace

BENCHMARK(BM_ReadExportAdi)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadExportAdx)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
