// The writer and the reader agree: a row written as a record and read back
// gives every value as the writer meant it, whatever bytes it holds (tag
// text, "<", ">", ":", CR, LF, TAB, bytes 128-255, invalid UTF-8): trimmed,
// control bytes other than CR and LF dropped, each line break back as it went
// out (a lone LF as CR LF), everything else byte for byte. And the writer's
// judgement of each record (build_adif_record(): does a restore keep it?)
// is the restore's own decision on the record read back.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "adif/adif_record_writer.h"
#include "adif/field_table.h"
#include "common/contact_fields.h"
#include "common/errors.h"
#include "common/row_view.h"
#include "fuzz/invariants.h"
#include "fuzz/value_oracle.h"
#include "adif/adif_reader.h"
#include "adif/byte_source.h"
#include "adif/import_conversions.h"
#include "adif/restored_row.h"

namespace qso::fuzz {
namespace {

class FuzzRow final : public RowView {
public:
    int columns = kColumnCount;
    std::array<std::string, kColumnCount> values;

    int column_count() const override { return columns; }
    std::string_view text(int position) const override {
        if (position < 0 || position >= columns) throw EListError("List index out of bounds");
        return values[static_cast<std::size_t>(position)];
    }
};

// First byte: bit 0 picks the 17-column layout. Then, per column position,
// a length byte and that many bytes (fewer where the input ends).
FuzzRow decode_row(std::string_view in) {
    FuzzRow row;
    if (in.empty()) return row;
    row.columns = (static_cast<unsigned char>(in[0]) & 1) ? kShortLayoutColumns : kColumnCount;
    in.remove_prefix(1);
    for (std::string& v : row.values) {
        if (in.empty()) break;
        const std::size_t n = std::min<std::size_t>(static_cast<unsigned char>(in[0]), in.size() - 1);
        v.assign(in.substr(1, n));
        in.remove_prefix(1 + n);
    }
    return row;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

std::size_t lfs_in(std::string_view s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')); }

// Walks the record by its declared lengths: each field's tag in record order,
// exactly its length in bytes, then the end of the record.
std::string check_framing(std::string_view file, std::size_t fields) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < fields; ++i) {
        const std::string head = std::string("<").append(adif::field(adif::kRecordOrder[i]).tag).append(":");
        if (file.compare(at, head.size(), head) != 0) return "field " + std::to_string(i) + " does not start where its length says";
        at += head.size();
        std::size_t n = 0;
        const std::size_t digits_at = at;
        while (at < file.size() && digit(file[at])) n = n * 10 + static_cast<std::size_t>(file[at++] - '0');
        if (at == digits_at || at >= file.size() || file[at] != '>') return "field " + std::to_string(i) + " has no length";
        at += 1 + n;
        if (at > file.size()) return "field " + std::to_string(i) + " runs past the record";
    }
    if (file.substr(std::min(at, file.size())) != "<eor>\r\n") return "the record does not end where its lengths say";
    return {};
}

class KeepingSink final : public adif::RecordSink {
public:
    void store_record(adif::CapturedValues& values) override { records.push_back(values); }
    std::vector<adif::CapturedValues> records;
};

}  // namespace

std::string check_record_roundtrip(std::string_view input) {
    const FuzzRow row = decode_row(input);
    std::string record;
    const adif::RestoreVerdict judged = adif::build_adif_record(row, record);
    std::string file;
    adif::append_with_crlf(file, record);

    const std::size_t fields = row.columns == kColumnCount ? adif::kRecordOrder.size() : kShortLayoutColumns;
    if (std::string framing = check_framing(file, fields); !framing.empty()) return framing;

    KeepingSink sink;
    adif::MemoryByteSource source(file);
    adif::AdifReader reader(source, sink);
    try {
        reader.read_all();
    } catch (const EConvertError& e) {
        return std::string("reading back failed: ") + e.what();
    }
    if (sink.records.size() != 1) return std::to_string(sink.records.size()) + " records read back from one row";

    // The same record twice: whatever tag text its values hold, the first
    // record's lengths never reach into the second.
    {
        const std::string twice = file + file;
        KeepingSink two;
        adif::MemoryByteSource both(twice);
        adif::AdifReader again(both, two);
        try {
            again.read_all();
        } catch (const EConvertError& e) {
            return std::string("reading back two records failed: ") + e.what();
        }
        if (two.records.size() != 2) return std::to_string(two.records.size()) + " records read back from two rows";
        for (const adif::CapturedValues& r : two.records) {
            if (r.slots != sink.records.front().slots) return "a record read back next to another differs";
        }
    }

    const adif::CapturedValues& got = sink.records.front();

    // The record the writer judged, read back and put through the restore's
    // conversions: the restore drops it exactly when the writer said so. The
    // oracle says the same from the row alone.
    {
        adif::CapturedValues back = got;
        const adif::RestoreVerdict restore = adif::RestoredRow("K1OP").convert(back);
        const auto said = [](const adif::RestoreVerdict& v) {
            return std::string(v.has_callsign ? "callsign" : "no callsign") + (v.has_usable_time ? ", time" : ", no time");
        };
        if (judged.has_callsign != restore.has_callsign || judged.has_usable_time != restore.has_usable_time) {
            return "the writer judged the record '" + said(judged) + "', the restore '" + said(restore) + "'";
        }
        const std::size_t time_size = oracle::restored_text(oracle::exported(Column::Time, row.values[1])).size();
        const adif::RestoreVerdict expected{!oracle::restored_text(oracle::exported(Column::Callsign, row.values[2])).empty(),
                                      time_size == 4 || time_size == 6};
        if (judged.has_callsign != expected.has_callsign || judged.has_usable_time != expected.has_usable_time) {
            return "the writer judged the record '" + said(judged) + "', the row says '" + said(expected) + "'";
        }
    }

    std::string restored;
    for (std::size_t p = 0; p < kColumnCount; ++p) {
        const std::string& value = got.slots[p];
        const adif::Field& f = adif::kFields[p];
        const std::string what = std::string(f.column_name) + ": ";
        bool written = false;
        for (std::size_t i = 0; i < fields; ++i) written = written || position(adif::kRecordOrder[i]) == static_cast<int>(p);
        if (!written) {
            if (!value.empty() || got.declared_length[p] != 0) return what + "a field the short layout does not write came back";
            continue;
        }
        const std::string exported_value = oracle::exported(f.column, row.values[p]);
        const std::string expected = oracle::captured_from_file(exported_value);
        if (value != expected) return what + "wrote '" + exported_value + "', read back '" + value + "'";
        const std::size_t in_file = exported_value.size() + lfs_in(exported_value);
        if (got.declared_length[p] != static_cast<std::int64_t>(in_file)) {
            return what + "declared length " + std::to_string(got.declared_length[p]) + " for " +
                   std::to_string(in_file) + " bytes in the file";
        }
        // The Address has a clean-up of its own; every other column gets its
        // line breaks back.
        if (f.import_rule == adif::ImportRule::AddressCleanup) continue;
        if (adif::restore_line_breaks(value, restored) != oracle::restored_text(exported_value)) {
            return what + "line breaks of '" + exported_value + "' came back as '" +
                   std::string(adif::restore_line_breaks(value, restored)) + "'";
        }
    }
    return {};
}

}  // namespace qso::fuzz
