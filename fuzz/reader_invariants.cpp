// The reader's rules for arbitrary bytes: it ends (or fails with the one
// error it may raise), every captured value fits its declared length, each
// record handed over was closed by an end-of-record tag in the input, the
// bytes it looks at stay within a constant factor of the input, and how the
// bytes arrive from the source changes nothing.
#include <algorithm>
#include <cstdint>
#include <string>

#include "common/errors.h"
#include "fuzz/invariants.h"
#include "fuzz/utf8_count.h"
#include "adif/adif_reader.h"
#include "adif/byte_source.h"
#include "adif/field_name_table.h"
#include "adif/tag_scan.h"
#include "tests/support/trickle_source.h"

namespace qso::fuzz {
namespace {

// Each "<" followed by "eor" in any letter case. The reader hands a record
// over only at such a tag, so there can be no more records than these.
std::size_t count_record_end_tags(std::string_view in) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < in.size(); ++i) {
        if (in[i] == '<' && (in[i + 1] | 0x20) == 'e' && (in[i + 2] | 0x20) == 'o' && (in[i + 3] | 0x20) == 'r') ++n;
    }
    return n;
}

// A value's length counts characters when it is valid UTF-8 (a logger may
// have counted them so), bytes otherwise; a value never exceeds it by more
// than its LFs (an old backup counted each LF once, but the file holds CR LF).
std::string check_value(std::size_t record, std::size_t slot, const std::string& v, std::int64_t declared) {
    const std::string where = "record " + std::to_string(record) + ", slot " + std::to_string(slot) + ": ";
    if (declared < -1) return where + "declared length " + std::to_string(declared) + " below -1";
    if (declared <= 0) {
        if (v.empty()) return {};
        return where + "value of " + std::to_string(v.size()) + " bytes with declared length " + std::to_string(declared);
    }
    for (char c : v) {
        if (adif::is_dropped_in_value(static_cast<unsigned char>(c))) {
            return where + "captured control byte " + std::to_string(static_cast<unsigned char>(c));
        }
    }
    const long long chars = utf8_characters(v);
    const long long length = chars >= 0 ? chars : static_cast<long long>(v.size());
    const auto lfs = static_cast<long long>(std::count(v.begin(), v.end(), '\n'));
    if (length - lfs > declared) {
        return where + "value of " + std::to_string(length) + (chars >= 0 ? " characters" : " bytes") + " with " +
               std::to_string(lfs) + " LFs above its declared length " + std::to_string(declared);
    }
    return {};
}

// What a field with no slot handed to the sink must be: a name that is no
// slot's, no record or header end, and a value without dropped bytes.
std::string check_other_field(std::size_t record, std::string_view name, std::string_view value) {
    const std::string where = "record " + std::to_string(record) + ", other field: ";
    if (name.empty()) return where + "no name";
    if (name.find(':') != std::string_view::npos) return where + "name holds a colon";
    if (name.size() <= adif::kLongestFieldName) {
        char padded[adif::kLongestFieldName + 8] = {};
        std::copy(name.begin(), name.end(), padded);
        if (adif::kFieldNames.find_any(padded, name.size()) >= 0) return where + "name " + std::string(name) + " has a slot";
    }
    if (name.size() >= 3 && (name[0] | 0x20) == 'e' && (name[1] | 0x20) == 'o' &&
        ((name[2] | 0x20) == 'r' || (name[2] | 0x20) == 'h')) {
        return where + "record or header end " + std::string(name);
    }
    for (char c : value) {
        if (adif::is_dropped_in_value(static_cast<unsigned char>(c))) return where + "captured control byte";
    }
    return {};
}

// Keeps every record as one text, so that two readings can be compared;
// with `collect_others`, the fields with no slot too, with the record they
// came with.
class CheckingSink final : public adif::RecordSink {
public:
    explicit CheckingSink(bool collect_others = false) : collect_others_(collect_others) {}
    void other_field(std::string_view name, std::string_view value) override {
        if (!collect_others_) {
            adif::RecordSink::other_field(name, value);  // as a sink that keeps only the slots
            return;
        }
        if (failure.empty()) failure = check_other_field(records, name, value);
        pending_others += std::to_string(name.size()) + ':' + std::string(name) + std::to_string(value.size()) + ':';
        pending_others += value;
    }
    void store_record(adif::CapturedValues& values) override {
        others += pending_others + '\n';
        pending_others.clear();
        for (std::size_t i = 0; i < values.slots.size(); ++i) {
            if (failure.empty()) failure = check_value(records, i, values.slots[i], values.declared_length[i]);
            transcript += std::to_string(values.declared_length[i]) + ':' + std::to_string(values.slots[i].size()) + ':';
            transcript += values.slots[i];
        }
        transcript += '\n';
        ++records;
    }
    std::size_t records = 0;
    std::string transcript;
    std::string failure;
    std::string others;          // each stored record's other fields, a line each
    std::string pending_others;  // handed over since the last record: must stay empty at the end

private:
    bool collect_others_;
};

struct Reading {
    explicit Reading(bool collect_others = false) : sink(collect_others) {}
    CheckingSink sink;
    std::uint64_t reader_records = 0;
    std::uint64_t bytes = 0;
    std::uint64_t examined = 0;
    std::string error;  // the message of the error that ended the reading
    bool failed = false;
};

void read_from(adif::ByteSource& source, Reading& out) {
    adif::AdifReader reader(source, out.sink);
    try {
        reader.read_all();
    } catch (const EConvertError& e) {
        out.failed = true;
        out.error = e.what();
    }
    out.reader_records = reader.stats().records;
    out.bytes = reader.stats().bytes;
    out.examined = reader.bytes_examined();
}

// The only error is a declared length beyond 2147483647; its message quotes
// the digits.
bool is_length_overflow_message(const std::string& m) {
    const std::string tail = "' is not a valid integer value";
    if (m.size() < tail.size() + 2 || m.front() != '\'' || m.compare(m.size() - tail.size(), tail.size(), tail) != 0) {
        return false;
    }
    std::string digits = m.substr(1, m.size() - tail.size() - 1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    return digits.size() > 10 || (digits.size() == 10 && digits > "2147483647");
}

}  // namespace

std::string check_reader(std::string_view input) {
    Reading whole;
    adif::MemoryByteSource memory(input);
    read_from(memory, whole);
    if (!whole.sink.failure.empty()) return whole.sink.failure;
    if (whole.failed && !is_length_overflow_message(whole.error)) return "unexpected error: " + whole.error;
    if (whole.reader_records != whole.sink.records) return "the reader's record count differs from the sink's";
    if (whole.sink.records > count_record_end_tags(input)) {
        return std::to_string(whole.sink.records) + " records from " + std::to_string(count_record_end_tags(input)) +
               " end-of-record tags";
    }
    if (whole.failed ? whole.bytes > input.size() : whole.bytes != input.size()) {
        return "read " + std::to_string(whole.bytes) + " of " + std::to_string(input.size()) + " bytes";
    }

    // Linear work whatever the values hold: no byte is looked at again and
    // again (each "<" of a long value once re-read the value to its end).
    if (whole.examined > 16 * static_cast<std::uint64_t>(input.size()) + (std::uint64_t{1} << 20)) {
        return "looked at " + std::to_string(whole.examined) + " bytes for " + std::to_string(input.size());
    }

    // Hearing of the fields with no slot changes nothing else, they come
    // with a stored record only, and so in any pieces of the bytes.
    Reading trickled(true);
    test::TrickleSource trickle(input);
    read_from(trickle, trickled);
    if (!trickled.sink.failure.empty()) return trickled.sink.failure;
    if (trickled.sink.transcript != whole.sink.transcript || trickled.failed != whole.failed ||
        trickled.error != whole.error) {
        return "reading the bytes in small pieces, hearing of other fields, gives other records";
    }
    if (!trickled.sink.pending_others.empty() && !trickled.failed) {
        return "other fields handed over after the last record";
    }
    Reading heard(true);
    adif::MemoryByteSource again(input);
    read_from(again, heard);
    if (heard.sink.others != trickled.sink.others) return "other fields differ when the bytes come in pieces";

    // A pipe is read the same: what the header phase read is read again from
    // memory (inputs of a fuzzer are far below the block it keeps).
    if (input.size() < (std::size_t{1} << 20)) {
        Reading piped;
        test::TrickleSource pipe(input, false);
        read_from(pipe, piped);
        if (piped.sink.transcript != whole.sink.transcript || piped.failed != whole.failed ||
            piped.error != whole.error) {
            return "reading the bytes from a pipe gives other records";
        }
    }
    return {};
}

}  // namespace qso::fuzz
