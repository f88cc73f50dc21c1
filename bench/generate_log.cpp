// qso_generate_log: writes a deterministic benchmark log, OUT_DIR/Contacts.DB,
// made from the shipped table definition.
//
//   qso_generate_log --rows N --order chronological|shuffled --seed S [--long-addresses] [--force] OUT_DIR
//
// A chronological log gets its rows in time order, as a real log grows; a
// shuffled one gets the same rows in a seeded random order, so that reading in
// index order jumps around the table's pages.
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "bench/bench_args.h"
#include "bench/log_generator.h"
#include "bench/sqlite_util.h"

namespace fs = std::filesystem;
using namespace qso::bench;

int main(int argc, char** argv) try {
    const BenchArgs args = parse_bench_args(
        argc, argv,
        "qso_generate_log --rows N --order chronological|shuffled --seed S [--long-addresses] [--force] "
        "[--schema FILE] OUT_DIR",
        true);

    const std::optional<std::filesystem::path> table = fresh_table_path(args);
    if (!table) return 1;

    const auto start = std::chrono::steady_clock::now();
    const LogGenerator gen(args.rows, args.seed, args.addresses);
    const std::vector<std::uint32_t> order = entry_order(args.rows, args.order, args.seed);

    Db db(table->string());
    db.exec(read_text_file(args.schema));
    // Only the speed of making the file changes with these; its pages come
    // out the same, since they follow from the order of the inserts alone.
    db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-262144;");
    db.exec("BEGIN");
    {
        RowInserter insert(db);
        LogRow row;
        for (std::uint32_t index : order) {
            gen.row(index, row);
            insert.insert(row);
        }
    }
    db.exec("COMMIT");
    db.close();

    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "wrote %llu rows (%s, seed %llu) to %s in %.2f s\n",
                 static_cast<unsigned long long>(args.rows),
                 args.order == EntryOrder::Shuffled ? "shuffled" : "chronological",
                 static_cast<unsigned long long>(args.seed), table->c_str(), secs);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "qso_generate_log: %s\n", e.what());
    return 1;
}
