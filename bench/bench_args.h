// Command-line parsing shared by the benchmark programs.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "bench/log_generator.h"

namespace qso::bench {

struct BenchArgs {
    std::uint64_t rows = 100000;
    std::uint64_t seed = 1;
    EntryOrder order = EntryOrder::Chronological;
    bool force = false;
    Addresses addresses = Addresses::Usual;
    std::string schema = QSO_SCHEMA_FILE;
    std::string out_dir;
};

inline bool parse_u64(std::string_view text, std::uint64_t& value) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Parses "--rows N --seed S [--order O] [--long-addresses] [--force] [--schema F] OUT_DIR";
// prints `usage` and exits on anything else.
inline BenchArgs parse_bench_args(int argc, char** argv, const char* usage, bool takes_order) {
    BenchArgs a;
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "%s\nusage: %s\n", why.c_str(), usage);
        std::exit(2);
    };
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&]() -> std::string_view {
            if (i + 1 >= argc) fail("missing value after " + std::string(arg));
            return argv[++i];
        };
        if (arg == "--rows") {
            if (!parse_u64(value(), a.rows) || a.rows > 0xFFFFFFFFULL) fail("bad --rows");
        } else if (arg == "--seed") {
            if (!parse_u64(value(), a.seed)) fail("bad --seed");
        } else if (arg == "--order" && takes_order) {
            std::string_view v = value();
            if (v == "chronological") a.order = EntryOrder::Chronological;
            else if (v == "shuffled") a.order = EntryOrder::Shuffled;
            else fail("bad --order (chronological or shuffled)");
        } else if (arg == "--force") {
            a.force = true;
        } else if (arg == "--long-addresses") {
            a.addresses = Addresses::Long;
        } else if (arg == "--schema") {
            a.schema = value();
        } else if (arg == "-h" || arg == "--help") {
            std::printf("usage: %s\n", usage);
            std::exit(0);
        } else if (!arg.empty() && arg[0] != '-' && a.out_dir.empty()) {
            a.out_dir = arg;
        } else {
            fail("unexpected argument " + std::string(arg));
        }
    }
    if (a.out_dir.empty()) fail("missing OUT_DIR");
    return a;
}

// OUT_DIR/Contacts.DB, created as a directory if need be and cleared of an
// earlier log when --force was given; nullopt (after a message) when a log is
// there and may not be replaced.
inline std::optional<std::filesystem::path> fresh_table_path(const BenchArgs& args) {
    namespace fs = std::filesystem;
    const fs::path dir(args.out_dir);
    fs::create_directories(dir);
    const fs::path table = dir / "Contacts.DB";
    if (fs::exists(table)) {
        if (!args.force) {
            std::fprintf(stderr, "%s exists; pass --force to replace it\n", table.c_str());
            return std::nullopt;
        }
        fs::remove(table);
        fs::remove(dir / "Contacts.DB-journal");
    }
    return table;
}

}  // namespace qso::bench
