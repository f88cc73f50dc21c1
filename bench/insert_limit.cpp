// qso_insert_limit: how fast this machine's SQLite stores the benchmark rows
// when nothing else is going on, the yardstick for a restore and an import.
//
//   qso_insert_limit --rows N --seed S --write-rows FILE
//   qso_insert_limit --read-rows FILE DIR
//
// The first form (untimed, run once per log) regenerates the log's rows, puts
// them in Date, Time, Callsign order (the order a backup holds them) and
// writes them to FILE in the cheapest form to read back: each row its byte
// count, then each value its byte count and bytes (counts 32-bit, little
// endian).
//
// The second form is the one timed, from the outside, as a whole process
// like the restore it is compared with: it starts, reads FILE in 256 KiB
// blocks, opens the existing DIR/Contacts.DB (made empty beforehand, as the
// restore's log is) with the page cache the restore's writer uses, and stores
// every row through one prepared INSERT in one transaction, then commits and
// closes. Prints the rows stored.
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_args.h"
#include "bench/log_generator.h"
#include "bench/sqlite_util.h"

using namespace qso::bench;

namespace {

constexpr const char* kUsage =
    "qso_insert_limit --rows N --seed S --write-rows FILE\n"
    "       qso_insert_limit --read-rows FILE DIR";

// The restore's writer opens the log with this page cache (log/store_settings.cpp).
constexpr const char* kWriterCache = "PRAGMA cache_size = -32768";

constexpr std::size_t kBlockBytes = 256 * 1024;

struct File {
    std::FILE* f = nullptr;
    File(const std::string& path, const char* mode) : f(std::fopen(path.c_str(), mode)) {
        if (!f) throw std::runtime_error("cannot open " + path);
    }
    ~File() {
        if (f) std::fclose(f);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
};

void put_u32(std::string& out, std::size_t n) {
    if (n > 0xFFFFFFFFu) throw std::runtime_error("value too large for the row file");
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
}

std::uint32_t get_u32(const char* p) {
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(p[i]);
    return n;
}

int write_rows(const BenchArgs& args, const std::string& path) {
    const LogGenerator gen(args.rows, args.seed);
    // The rows as generated, packed, to be sorted by their first three columns.
    std::vector<std::string> rows(args.rows);
    LogRow row;
    for (std::uint64_t i = 0; i < args.rows; ++i) {
        gen.row(i, row);
        std::string& out = rows[i];
        put_u32(out, 0);  // the row's byte count, filled in below
        for (const std::string& v : row) {
            put_u32(out, v.size());
            out += v;
        }
        const std::size_t payload = out.size() - 4;
        for (int b = 0; b < 4; ++b) out[static_cast<std::size_t>(b)] = static_cast<char>((payload >> (8 * b)) & 0xFF);
    }
    auto column = [](const std::string& r, int c) {
        std::size_t at = 4;
        for (int i = 0; i < c; ++i) at += 4 + get_u32(r.data() + at);
        return std::string_view(r).substr(at + 4, get_u32(r.data() + at));
    };
    // Byte-wise comparison, as SQLite's BINARY collation orders the index.
    std::stable_sort(rows.begin(), rows.end(), [&](const std::string& a, const std::string& b) {
        for (int c = 0; c < 3; ++c) {
            const int r = column(a, c).compare(column(b, c));
            if (r != 0) return r < 0;
        }
        return false;
    });
    File out(path, "wb");
    for (const std::string& r : rows) {
        if (std::fwrite(r.data(), 1, r.size(), out.f) != r.size()) throw std::runtime_error("cannot write " + path);
    }
    if (std::fclose(out.f) != 0) {
        out.f = nullptr;
        throw std::runtime_error("cannot write " + path);
    }
    out.f = nullptr;
    std::printf("%llu rows\n", static_cast<unsigned long long>(args.rows));
    return 0;
}

int read_rows(const std::string& path, const std::string& dir) {
    File in(path, "rb");
    std::vector<char> buffer(kBlockBytes);
    std::size_t begin = 0, end = 0;
    bool at_eof = false;
    // Makes `bytes` bytes from `begin` on available; false at the end of the file.
    auto have = [&](std::size_t bytes) {
        while (end - begin < bytes) {
            if (at_eof) return false;
            if (begin > 0) {
                std::memmove(buffer.data(), buffer.data() + begin, end - begin);
                end -= begin;
                begin = 0;
            }
            if (buffer.size() < bytes) buffer.resize(bytes);
            const std::size_t got = std::fread(buffer.data() + end, 1, buffer.size() - end, in.f);
            if (got == 0) at_eof = true;
            end += got;
        }
        return true;
    };

    Db db(dir + "/Contacts.DB");
    db.exec(kWriterCache);
    db.exec("BEGIN");
    RowInserter insert(db);
    std::array<std::string_view, kLogColumns> values;
    std::uint64_t rows = 0;
    while (have(4)) {
        const std::uint32_t payload = get_u32(buffer.data() + begin);
        if (!have(4 + std::size_t{payload})) throw std::runtime_error(path + ": cut off");
        const char* p = buffer.data() + begin + 4;
        for (int c = 0; c < kLogColumns; ++c) {
            const std::uint32_t n = get_u32(p);
            values[static_cast<std::size_t>(c)] = std::string_view(p + 4, n);
            p += 4 + n;
        }
        insert.insert(values);
        begin += 4 + std::size_t{payload};
        ++rows;
    }
    if (std::ferror(in.f)) throw std::runtime_error("cannot read " + path);
    insert.finalize();
    db.exec("COMMIT");
    db.close();
    std::printf("%llu rows\n", static_cast<unsigned long long>(rows));
    return 0;
}

}  // namespace

int main(int argc, char** argv) try {
    std::vector<char*> rest{argv[0]};
    std::string write_path, read_path;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if ((arg == "--write-rows" || arg == "--read-rows") && i + 1 < argc) {
            (arg == "--write-rows" ? write_path : read_path) = argv[++i];
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (!read_path.empty()) {
        if (!write_path.empty() || rest.size() != 2) {
            std::fprintf(stderr, "usage: %s\n", kUsage);
            return 2;
        }
        return read_rows(read_path, rest[1]);
    }
    if (write_path.empty()) {
        std::fprintf(stderr, "usage: %s\n", kUsage);
        return 2;
    }
    // parse_bench_args wants an OUT_DIR; the row file stands in for it.
    rest.push_back(write_path.data());
    const BenchArgs args = parse_bench_args(static_cast<int>(rest.size()), rest.data(), kUsage, false);
    return write_rows(args, write_path);
} catch (const std::exception& e) {
    std::fprintf(stderr, "qso_insert_limit: %s\n", e.what());
    return 1;
}
