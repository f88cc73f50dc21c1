// What the micro-benchmarks share: the generated log as rows and as the
// backup text the record writer makes of it, built once per row count.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "adif/adif_record_writer.h"
#include "bench/log_generator.h"
#include "common/errors.h"
#include "common/row_view.h"

namespace qso::bench {

// Same seed as the run script's default, so the micro figures describe the
// rows of the end-to-end runs.
inline constexpr std::uint64_t kMicroSeed = 20261214;

// Rows of the in-memory log: QSO_BENCH_MICRO_ROWS, or 100,000 (some 30 MB of
// backup text, well beyond the caches).
inline std::uint64_t micro_rows() {
    if (const char* env = std::getenv("QSO_BENCH_MICRO_ROWS")) {
        const std::uint64_t n = std::strtoull(env, nullptr, 10);
        if (n > 0) return n;
    }
    return 100000;
}

// A generated row seen through the store's row interface.
class LogRowView final : public RowView {
public:
    explicit LogRowView(const LogRow* row = nullptr) : row_(row) {}
    void reset(const LogRow* row) { row_ = row; }
    int column_count() const override { return kLogColumns; }
    std::string_view text(int position) const override {
        if (position < 0 || position >= kLogColumns) throw EListError("List index out of bounds");
        return (*row_)[static_cast<std::size_t>(position)];
    }

private:
    const LogRow* row_;
};

inline const std::vector<LogRow>& micro_log() {
    static const std::vector<LogRow> rows = generate_rows(micro_rows(), kMicroSeed);
    return rows;
}

// The whole backup file's bytes for micro_log(), as the writer produces them.
inline const std::string& micro_backup() {
    static const std::string text = [] {
        std::string out;
        std::string record;
        LogRowView view;
        for (const LogRow& row : micro_log()) {
            view.reset(&row);
            adif::build_adif_record(view, record);
            adif::append_with_crlf(out, record);
        }
        return out;
    }();
    return text;
}

}  // namespace qso::bench
