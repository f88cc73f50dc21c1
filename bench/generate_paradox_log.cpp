// qso_generate_paradox_log: writes the benchmark log's rows as a Paradox
// table, OUT_DIR/Contacts.DB with OUT_DIR/Contacts.MB, in the same entry
// order as qso_generate_log, so that qsokeep can be timed on the same rows
// from SQLite and from Paradox.
//
//   qso_generate_paradox_log --rows N --order chronological|shuffled --seed S [--long-addresses] [--force] OUT_DIR
//
// Version 7 table, 4 KiB blocks (larger when the rows need more than 65535), every column Alpha as wide as its longest
// value, the Address a memo with a 1-byte leader (so every address longer
// than one byte is read from the memo file: the slow case).
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "bench/bench_args.h"
#include "bench/log_generator.h"
#include "tests/support/paradox_writer.h"

using namespace qso::bench;
namespace px = qso::test::px;

int main(int argc, char** argv) try {
    const BenchArgs args = parse_bench_args(
        argc, argv, "qso_generate_paradox_log --rows N --order chronological|shuffled --seed S [--long-addresses] [--force] OUT_DIR", true);
    const std::optional<std::filesystem::path> table = fresh_table_path(args);
    if (!table) return 1;
    const LogGenerator gen(args.rows, args.seed, args.addresses);
    const std::vector<std::uint32_t> order = entry_order(args.rows, args.order, args.seed);

    std::vector<px::Row> rows;
    rows.reserve(order.size());
    std::array<std::size_t, kLogColumns> widest{};
    LogRow row;
    for (std::uint32_t index : order) {
        gen.row(index, row);
        for (int c = 0; c < kLogColumns; ++c) widest[c] = std::max(widest[c], row[c].size());
        rows.emplace_back(row.begin(), row.end());
    }
    px::TableLayout layout;
    layout.fields = px::log_fields();
    std::size_t record_size = 0;
    for (int c = 0; c < kLogColumns; ++c) {
        if (c != 17) layout.fields[c].size = static_cast<std::uint8_t>(std::clamp<std::size_t>(widest[c], 1, 255));
        record_size += layout.fields[c].size;
    }
    // Block numbers have 16 bits: a large table needs larger blocks, as the
    // engine's maximum table size setting gives them.
    layout.block_kb = 4;
    while (layout.block_kb < 32 && rows.size() / ((layout.block_kb * 1024u - 6) / record_size) >= 0xFFFF) {
        layout.block_kb *= 2;
    }
    px::write_table(args.out_dir, layout, rows);
    std::printf("%s: %zu rows as a Paradox table\n", table->c_str(), rows.size());
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "qso_generate_paradox_log: %s\n", e.what());
    return 1;
}
