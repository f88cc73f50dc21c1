#include "qsokeep/backup_verify.h"

#include <cstring>
#include <exception>
#include <optional>
#include <string_view>

#include "adif/adif_reader.h"
#include "adif/byte_source.h"
#include "adif/captured_values.h"
#include "adif/import_conversions.h"
#include "adif/restored_row.h"
#include "adif/field_table.h"
#include "common/contact_fields.h"
#include "common/report_text.h"

namespace qso {

namespace {

// A bijective step (multiply by an odd constant, fold the high bits down):
// a change of one word of input always changes the state after it.
constexpr std::uint64_t mix(std::uint64_t h) noexcept {
    h *= 0x9E3779B97F4A7C15ULL;
    return h ^ (h >> 29);
}

class Digest {
public:
    // The texts of a record go in by column position, each with its length.
    void add(std::string_view s) noexcept {
        h_ = mix(h_ ^ s.size());
        const char* p = s.data();
        std::size_t n = s.size();
        for (; n >= 8; p += 8, n -= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            h_ = mix(h_ ^ w);
        }
        if (n > 0) {
            std::uint64_t w = 0;
            std::memcpy(&w, p, n);
            h_ = mix(h_ ^ w);
        }
    }
    std::uint64_t value() const noexcept { return h_; }

private:
    std::uint64_t h_ = 0x243F6A8885A308D3ULL;
};

std::uint64_t digest_of(const adif::CapturedValues& values) noexcept {
    Digest d;
    for (const std::string& s : values.slots) d.add(s);
    return d.value();
}

bool holds_control(std::string_view s) {
    bool control = false;
    for (char c : s) control |= static_cast<unsigned char>(c) < 32 || c == 127;
    return control;
}

// What the reader must capture for a written value: control bytes other than
// CR and LF are the file's documented loss, each LF comes as CR LF.
std::string_view captured(std::string_view written, std::string& buf) {
    if (!holds_control(written)) return written;
    adif::captured_from_backup(written, buf);
    return buf;
}

// The texts the reader must capture for a row the writer took `values` from.
void expected_captures(const adif::WrittenValues& values, adif::CapturedValues& out, std::string& buf, std::string& buf2) {
    out.clear();
    for (std::size_t i = 0; i < values.fields; ++i) {
        const Column c = adif::kRecordOrder[i];
        out[c].assign(captured(values.of(c, buf), buf2));
    }
}

// A value quoted for a message: control bytes as \xNN, so a line break or a
// tab shows where it is.
std::string shown(std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127) {
            out += {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
        } else {
            if (c == '\\' || c == '"') out.push_back('\\');
            out.push_back(c);
        }
    }
    return out + "\"";
}

std::string plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// First reading: each record's captured texts digested and compared with the
// row's; the records that differ are noted.
class DigestSink final : public adif::RecordSink {
public:
    explicit DigestSink(const std::vector<std::uint64_t>& digests) : digests_(digests) {}
    void store_record(adif::CapturedValues& values) override {
        const std::uint64_t at = records++;
        if (at < digests_.size() && digest_of(values) != digests_[at]) differing.push_back(at);
    }
    std::uint64_t records = 0;
    std::vector<std::uint64_t> differing;  // record indexes, ascending

private:
    const std::vector<std::uint64_t>& digests_;
};

// Second reading, only of a file with differing records: each of them beside
// its row, read again from the log, both after the restore's conversions.
class CompareSink final : public adif::RecordSink {
public:
    CompareSink(const std::vector<std::uint64_t>& differing, TableCursor& log, VerifyResult& result)
        : differing_(differing), log_(log), result_(result) {}

    void store_record(adif::CapturedValues& values) override {
        const std::uint64_t at = records_++;
        if (next_ == differing_.size() || differing_[next_] != at) return;
        ++next_;
        while (row_ <= at) {
            if (!log_.next()) return;  // the log has fewer rows now
            ++row_;
        }
        adif::build_adif_record(log_, record_, &written_);
        expected_captures(written_, expected_, buf_, buf2_);
        adif::RestoredRow().convert(expected_);
        adif::RestoredRow().convert(values);
        bool differs = false;
        for (const Column c : adif::kRecordOrder) {
            if (expected_[c] == values[c]) continue;
            differs = true;
            if (result_.rows_differing < BackupVerifier::kRowsNamed) {
                result_.differences.push_back({at + 1, std::string(adif::field(c).column_name), expected_[c], values[c]});
            }
        }
        result_.rows_differing += differs ? 1 : 0;
    }

private:
    const std::vector<std::uint64_t>& differing_;
    TableCursor& log_;
    VerifyResult& result_;
    std::size_t next_ = 0;
    std::uint64_t records_ = 0, row_ = 0;
    std::string record_, buf_, buf2_;
    adif::WrittenValues written_;
    adif::CapturedValues expected_;
};

// Reads `path` through `sink`; what went wrong, or nothing.
std::optional<std::string> read_back(const std::string& path, adif::RecordSink& sink) {
    std::optional<adif::FileByteSource> source = adif::FileByteSource::open(path);
    if (!source) return "it cannot be opened to be read back";
    try {
        adif::AdifReader reader(*source, sink);
        reader.read_all();
        if (reader.stats().unfinished_fields > 0) return "it ends inside a record";
    } catch (...) {
        return "reading it back failed: " + error_message(std::current_exception());
    }
    return std::nullopt;
}

}  // namespace

void BackupVerifier::expect(const adif::WrittenValues& values) {
    Digest d;
    for (std::size_t p = 0; p < kColumnCount; ++p) {
        const auto c = static_cast<Column>(p);
        d.add(captured(values.of(c, buf_), captured_));
    }
    digests_.push_back(d.value());
}

VerifyResult BackupVerifier::check(const std::string& path,
                                   const std::function<std::unique_ptr<TableCursor>()>& reopen_log) {
    VerifyResult result;
    result.rows = digests_.size();
    DigestSink first(digests_);
    if (std::optional<std::string> problem = read_back(path, first)) result.problem = std::move(*problem);
    result.records = first.records;
    if (result.problem.empty() && result.records != result.rows) {
        result.problem = "it reads back as " + plural(result.records, "record", "records") + " for " +
                         plural(result.rows, "row", "rows") + " of the log";
    }
    if (first.differing.empty()) return result;

    try {
        std::unique_ptr<TableCursor> log = reopen_log();
        CompareSink second(first.differing, *log, result);
        if (std::optional<std::string> problem = read_back(path, second); problem && result.problem.empty()) {
            result.problem = std::move(*problem);
        }
    } catch (...) {
        result.rows_differing = first.differing.size();
        if (result.problem.empty()) {
            result.problem = "its records differ from the log's rows, which could not be read again to name them: " +
                             error_message(std::current_exception());
        }
    }
    return result;
}

std::string VerifyResult::report(const std::string& backup_path) const {
    if (clean()) return {};
    std::string text = "The new backup does not read back as the log holds its contacts; " + backup_path +
                       " was left as it was.";
    if (!problem.empty()) text += "\nThe new backup: " + problem + ".";
    for (const VerifyDifference& d : differences) {
        text += "\nRow " + std::to_string(d.row) + ", column " + d.column + ": the log has " + shown(d.log_value) +
                ", the backup gives " + shown(d.backup_value) + ".";
    }
    if (rows_differing > 0) {
        text += "\n" + plural(rows_differing, "row differs", "rows differ") +
                " in all (rows in Date, Time, Callsign order, from 1).";
    }
    return text;
}

}  // namespace qso
