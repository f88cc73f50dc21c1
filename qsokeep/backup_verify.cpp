#include "qsokeep/backup_verify.h"

#include <cstring>
#include <exception>

#include "adif/adif_reader.h"
#include "adif/adif_record_writer.h"
#include "adif/byte_source.h"
#include "adif/import_conversions.h"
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

bool holds_control(std::string_view s) {
    bool control = false;
    for (char c : s) control |= static_cast<unsigned char>(c) < 32 || c == 127;
    return control;
}

// A value quoted for a message: control bytes as \xNN, so a line break or a
// tab shows where it is.
std::string shown(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127 || c == '\\' || c == '"') {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += b < 32 || b == 127 ? std::string{'\\', 'x', kHex[b >> 4], kHex[b & 15]} : std::string{'\\', c};
        } else {
            out.push_back(c);
        }
    }
    return out + "\"";
}

// Each record read back is converted as a restore converts it and its digest
// compared with the row's; the records of the first rows that differ are
// kept to be named.
class CheckingSink final : public RecordSink {
public:
    explicit CheckingSink(const std::vector<std::uint64_t>& digests) : digests_(digests) {}

    void store_record(CapturedValues& values) override {
        const std::uint64_t at = records++;
        if (at >= digests_.size()) return;  // more records than rows: counted only
        conversions_.convert(values);
        if (BackupVerifier::digest(values) == digests_[at]) return;
        ++rows_differing;
        if (differing.size() < BackupVerifier::kRowsNamed) differing.push_back({at, values});
    }

    struct Kept {
        std::uint64_t index;
        CapturedValues values;
    };
    std::uint64_t records = 0;
    std::uint64_t rows_differing = 0;
    std::vector<Kept> differing;

private:
    const std::vector<std::uint64_t>& digests_;
    RestoredRow conversions_;
};

std::string plural(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::uint64_t BackupVerifier::digest(const CapturedValues& values) noexcept {
    std::uint64_t h = 0x243F6A8885A308D3ULL;
    for (const std::string& s : values.slots) {
        h = mix(h ^ s.size());
        const char* p = s.data();
        std::size_t n = s.size();
        for (; n >= 8; p += 8, n -= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            h = mix(h ^ w);
        }
        if (n > 0) {
            std::uint64_t w = 0;
            std::memcpy(&w, p, n);
            h = mix(h ^ w);
        }
    }
    return h;
}

std::uint64_t BackupVerifier::expected_texts(const WrittenValues& values, CapturedValues& out,
                                             RestoredRow& conversions, std::string& buf) {
    out.clear();
    for (std::size_t i = 0; i < values.fields; ++i) {
        const Column c = kRecordOrder[i];
        // The value the file holds for the column, then what the reading
        // keeps of it: control bytes other than CR and LF are the file's
        // documented loss.
        const std::string_view written = values.of(c, buf);
        if (holds_control(written)) {
            captured_from_backup(written, out[c]);
        } else {
            out[c].assign(written);
        }
    }
    conversions.convert(out);
    return digest(out);
}

void BackupVerifier::expect(const WrittenValues& values) {
    digests_.push_back(expected_texts(values, expected_, conversions_, buf_));
}

VerifyResult BackupVerifier::check(const std::string& path,
                                   const std::function<std::unique_ptr<TableCursor>()>& reopen_log) {
    VerifyResult result;
    result.rows = digests_.size();
    CheckingSink sink(digests_);
    std::optional<FileByteSource> source = FileByteSource::open(path);
    if (!source) {
        result.problem = "it cannot be opened to be read back";
        return result;
    }
    try {
        AdifReader reader(*source, sink);
        reader.read_all();
        if (reader.stats().unfinished_fields > 0) result.problem = "it ends inside a record";
    } catch (...) {
        result.problem = "reading it back failed: " + error_message(std::current_exception());
    }
    result.records = sink.records;
    result.rows_differing = sink.rows_differing;
    if (result.problem.empty() && result.records != result.rows) {
        result.problem = "it reads back as " + plural(result.records, "record", "records") + " for " +
                         plural(result.rows, "row", "rows") + " of the log";
    }
    if (sink.differing.empty()) return result;

    // The rows that differ, read again from the log, value by value.
    try {
        std::unique_ptr<TableCursor> log = reopen_log();
        CapturedValues expected;
        RestoredRow conversions;
        std::string buf, record;
        WrittenValues written;
        std::uint64_t at = 0;
        for (const CheckingSink::Kept& kept : sink.differing) {
            bool found = true;
            while (at <= kept.index && (found = log->next())) ++at;
            if (!found) break;
            build_adif_record(*log, record, &written);
            expected_texts(written, expected, conversions, buf);
            bool named = false;
            for (const Column c : kRecordOrder) {
                if (expected[c] == kept.values[c]) continue;
                result.differences.push_back({kept.index + 1, std::string(field(c).column_name), expected[c], kept.values[c]});
                named = true;
            }
            if (!named) {
                // The log changed since it was written, or the digests met by chance.
                result.differences.push_back({kept.index + 1, "", "", ""});
            }
        }
    } catch (...) {
        if (result.problem.empty()) {
            result.problem = "the log could not be read again to name the values: " + error_message(std::current_exception());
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
        text += "\nRow " + std::to_string(d.row);
        if (d.column.empty()) {
            text += ": differs, but reads the same when the log is read again.";
        } else {
            text += ", column " + d.column + ": the log has " + shown(d.log_value) + ", the backup gives " +
                    shown(d.backup_value) + ".";
        }
    }
    if (rows_differing > 0) {
        text += "\n" + plural(rows_differing, "row differs", "rows differ") + " in all (rows in Date, Time, Callsign order, from 1).";
    }
    return text;
}

}  // namespace qso
