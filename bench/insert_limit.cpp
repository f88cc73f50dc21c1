// qso_insert_limit: how fast this machine's SQLite stores the benchmark rows
// when nothing else is going on, the yardstick for a restore.
//
//   qso_insert_limit --rows N --seed S [--force] OUT_DIR
//
// Regenerates the log's rows, puts them in Date, Time, Callsign order (the
// order a backup holds them), makes a fresh empty OUT_DIR/Contacts.DB from the
// shipped table definition, and then times only this: open, one prepared
// INSERT in one transaction for all rows, commit, close. SQLite keeps its
// default settings. Prints the elapsed seconds on standard output.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string_view>
#include <vector>

#include "bench/bench_args.h"
#include "bench/log_generator.h"
#include "bench/sqlite_util.h"

namespace fs = std::filesystem;
using namespace qso::bench;

namespace {

// All rows in one buffer: a million std::string arrays would cost more
// memory than the table itself.
class PackedRows {
public:
    void add(const LogRow& row) {
        starts_.push_back(arena_.size());
        std::array<std::uint32_t, kLogColumns> ends{};
        std::uint32_t at = 0;
        for (int c = 0; c < kLogColumns; ++c) {
            arena_.append(row[static_cast<std::size_t>(c)]);
            at += static_cast<std::uint32_t>(row[static_cast<std::size_t>(c)].size());
            ends[static_cast<std::size_t>(c)] = at;
        }
        ends_.push_back(ends);
    }
    std::string_view value(std::size_t row, int column) const {
        const auto& e = ends_[row];
        const std::uint32_t b = column == 0 ? 0 : e[static_cast<std::size_t>(column - 1)];
        return std::string_view(arena_).substr(starts_[row] + b, e[static_cast<std::size_t>(column)] - b);
    }
    std::size_t size() const { return starts_.size(); }
    std::size_t bytes() const { return arena_.size(); }
    void reserve(std::size_t rows) {
        starts_.reserve(rows);
        ends_.reserve(rows);
    }

private:
    std::string arena_;
    std::vector<std::uint64_t> starts_;
    std::vector<std::array<std::uint32_t, kLogColumns>> ends_;
};

}  // namespace

int main(int argc, char** argv) try {
    const BenchArgs args = parse_bench_args(
        argc, argv, "qso_insert_limit --rows N --seed S [--force] [--schema FILE] OUT_DIR", false);

    const LogGenerator gen(args.rows, args.seed);
    PackedRows rows;
    rows.reserve(args.rows);
    LogRow row;
    for (std::uint64_t i = 0; i < args.rows; ++i) {
        gen.row(i, row);
        rows.add(row);
    }
    std::vector<std::uint32_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    // Byte-wise comparison, as SQLite's BINARY collation orders the index.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        for (int c = 0; c < 3; ++c) {
            const int r = rows.value(a, c).compare(rows.value(b, c));
            if (r != 0) return r < 0;
        }
        return false;
    });

    const std::optional<std::filesystem::path> table = fresh_table_path(args);
    if (!table) return 1;
    {
        Db fresh(table->string());
        fresh.exec(read_text_file(args.schema));
    }

    const auto start = std::chrono::steady_clock::now();
    {
        Db db(table->string());
        db.exec("BEGIN");
        RowInserter insert(db);
        std::array<std::string_view, kLogColumns> values;
        for (std::uint32_t r : order) {
            for (int c = 0; c < kLogColumns; ++c) values[static_cast<std::size_t>(c)] = rows.value(r, c);
            insert.insert(values);
        }
        insert.finalize();
        db.exec("COMMIT");
        db.close();
    }
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::printf("%.6f\n", secs);
    std::fprintf(stderr, "inserted %zu rows (%zu bytes of values) in %.3f s, %.0f rows/s\n",
                 rows.size(), rows.bytes(), secs, secs > 0 ? static_cast<double>(rows.size()) / secs : 0.0);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "qso_insert_limit: %s\n", e.what());
    return 1;
}
