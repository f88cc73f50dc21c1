// The ADX reader's rules for arbitrary bytes: it ends, or fails with its own
// error naming a line; each value it hands over has its byte length as its
// declared length and a line break only as CR LF; it counts what it hands
// over; and how the bytes arrive from the source changes nothing.
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "adif/adx_reader.h"
#include "adif/byte_source.h"
#include "common/errors.h"
#include "fuzz/invariants.h"
#include "tests/support/trickle_source.h"

namespace qso::fuzz {
namespace {

// Everything the reader handed over, as text, and the first rule a value broke.
class TranscriptSink final : public adif::RecordSink {
public:
    void store_record(adif::CapturedValues& values) override {
        ++records;
        for (std::size_t i = 0; i < values.slots.size(); ++i) {
            const std::string& v = values.slots[i];
            if (values.declared_length[i] != static_cast<std::int64_t>(v.size()) && broken.empty()) {
                broken = "record " + std::to_string(records) + ", slot " + std::to_string(i) + ": declared length " +
                         std::to_string(values.declared_length[i]) + " for " + std::to_string(v.size()) + " bytes";
            }
            check_line_breaks(v, "slot " + std::to_string(i));
            transcript += std::to_string(i) + '=' + v + '\x1F';
        }
        check_line_breaks(values.submode, "submode");
        transcript += "submode=" + values.submode + "\x1F" + std::to_string(values.from_app) + "\x1E";
    }
    void other_field(std::string_view name, std::string_view value) override {
        check_line_breaks(value, "field " + std::string(name));
        transcript.append(name).append("=").append(value) += '\x1F';
    }
    void check_line_breaks(std::string_view v, const std::string& what) {
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (v[i] == '\n' && (i == 0 || v[i - 1] != '\r') && broken.empty()) {
                broken = "record " + std::to_string(records + 1) + ", " + what + ": LF without CR";
            }
        }
    }
    std::uint64_t records = 0;
    std::string transcript;
    std::string broken;
};

struct Reading {
    std::string transcript;
    std::string error;  // the AdxFormatError's message
    std::string failure;  // a rule broken
};

Reading read(adif::ByteSource& source, std::size_t input_size) {
    TranscriptSink sink;
    adif::AdxReader reader(source, sink, "fuzz.adx");
    Reading r;
    try {
        reader.read_all();
        if (reader.stats().bytes != input_size) {
            r.failure = "read " + std::to_string(reader.stats().bytes) + " of " + std::to_string(input_size) + " bytes";
        }
    } catch (const AdxFormatError& e) {
        r.error = e.what();
        if (r.error.rfind("fuzz.adx: line ", 0) != 0) r.failure = "error without its line: " + r.error;
    } catch (const std::exception& e) {
        r.failure = std::string("unexpected exception: ") + e.what();
    }
    if (reader.stats().records != sink.records && r.failure.empty()) {
        r.failure = "counted " + std::to_string(reader.stats().records) + " records, handed over " +
                    std::to_string(sink.records);
    }
    if (r.failure.empty()) r.failure = sink.broken;
    r.transcript = std::move(sink.transcript);
    return r;
}

}  // namespace

std::string check_adx_reader(std::string_view input) {
    adif::MemoryByteSource whole(input);
    const Reading once = read(whole, input.size());
    if (!once.failure.empty()) return once.failure;
    test::TrickleSource trickle(input, false, input.size() % 7);
    const Reading small = read(trickle, input.size());
    if (!small.failure.empty()) return "in small reads: " + small.failure;
    if (small.error != once.error) return "error in small reads: " + small.error + "; in one: " + once.error;
    if (small.transcript != once.transcript) return "other records in small reads than in one";
    return {};
}

}  // namespace qso::fuzz
