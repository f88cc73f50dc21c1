#include "qsoimport/import_reading.h"

#include <algorithm>
#include <array>
#include <optional>

#include "adif/adif_reader.h"
#include "adif/adx_reader.h"
#include "adif/adx_signature.h"
#include "adif/byte_source.h"
#include "common/batch_filler.h"
#include "common/bounded_channel.h"
#include "common/errors.h"

namespace qso::importer {

namespace {

// As the restore's pipeline: small first batches so that storing starts at
// once, then batches of a few hundred records; a few in flight.
constexpr std::size_t kFirstBatchRecords = 32;
constexpr std::size_t kRecordsPerBatch = 256;
constexpr std::size_t kBatchesInFlight = 4;

using RecordBatch = Batch<ImportRecord>;
using RecordChannel = BoundedChannel<RecordBatch>;

// The reader's sink on the reading thread: keeps the fields the reader has
// no slot for, prepares each record, and sends full batches across.
class BatchingSink final : public adif::RecordSink {
public:
    BatchingSink(RecordChannel& channel, std::string_view default_operator, FieldTally& fields)
        : batches_(channel, kFirstBatchRecords, kRecordsPerBatch), default_operator_(default_operator),
          fields_(fields) {}

    void start_file(std::uint32_t file) {
        file_ = file;
        number_ = 0;
        extra_.clear();
    }
    std::uint64_t records_in_file() const { return number_; }

    void other_field(std::string_view name, std::string_view value) override {
        if (take_extra_field(name, value, extra_)) return;
        fields_.count(name, value, run_records_ + 1);
    }

    void store_record(adif::CapturedValues& values) override {
        ImportRecord& r = batches_.next();
        // A swap, not a copy: the reader empties what it gets back (an old
        // record of this batch) and reuses its storage.
        r.values.swap(values);
        r.file = file_;
        r.number = ++number_;
        ++run_records_;
        prepare_record(r, extra_, default_operator_, row_, scratch_);
        extra_.clear();
        batches_.filled();
    }

    // The record the file broke off inside of.
    void cut_off(std::uint64_t fields) {
        ImportRecord& r = batches_.next();
        r.values.clear();
        r.file = file_;
        r.number = number_ + 1;
        r.refusal = Refusal::CutOff;
        r.detail = std::to_string(fields);
        extra_.clear();
        batches_.filled();
    }

    // Runs read(), which hands this sink its records; the records read
    // before a failure still reach the consumer.
    template <class Read>
    void fill(Read read) {
        batches_.fill_then_flush(read);
    }

private:
    BatchFiller<ImportRecord> batches_;
    std::string_view default_operator_;
    FieldTally& fields_;
    ExtraValues extra_;
    adif::RestoredRow row_;
    std::string scratch_;
    std::uint32_t file_ = 0;
    std::uint64_t number_ = 0;
    std::uint64_t run_records_ = 0;
};

FileFormat format_of_source(adif::ByteSource& source) {
    std::array<char, adif::kAdxSignatureBytes> head{};
    std::size_t n = 0;
    while (n < head.size()) {
        const std::size_t got = source.read(head.data() + n, head.size() - n);
        if (got == 0) break;
        n += got;
    }
    if (!source.rewind()) throw EInOutError("cannot read the file again from its start");
    return detect_format(std::string_view(head.data(), n));
}

// One file through its reader; returns its record ends.
std::uint64_t read_one(const std::string& path, std::uint32_t index, BatchingSink& sink) {
    std::optional<adif::FileByteSource> source = adif::FileByteSource::open(path);
    if (!source) throw EInOutError(path + ": cannot be opened for reading");
    sink.start_file(index);
    adif::ReaderStats stats;
    try {
        if (format_of_source(*source) == FileFormat::Adx) {
            adif::AdxReader reader(*source, sink, path);
            reader.read_all();
            stats = reader.stats();
        } else {
            adif::AdifReader reader(*source, sink);
            reader.read_all();
            stats = reader.stats();
        }
    } catch (const std::exception& e) {
        // The message names the file it is about.
        const std::string what = e.what();
        if (what.find(path) != std::string::npos) throw;
        throw EInOutError(path + ": " + what);
    }
    if (stats.unfinished_fields != 0) sink.cut_off(stats.unfinished_fields);
    return sink.records_in_file();
}

}  // namespace

FileFormat detect_format(std::string_view text) {
    // The restore refuses what this reads as ADX: one rule for both.
    return adif::looks_like_adx(text) ? FileFormat::Adx : FileFormat::Adi;
}

ReadingResult read_files_in_background(const std::vector<std::string>& paths, std::string_view default_operator,
                                       RecordConsumer& consumer) {
    RecordChannel channel(kBatchesInFlight);
    ReadingResult result;  // written by the reading thread, read after it has joined
    result.records.assign(paths.size(), 0);
    run_pipeline<RecordBatch>(
        channel,
        [&](RecordChannel& ch) {
            BatchingSink batching(ch, default_operator, result.fields);
            batching.fill([&] {
                for (std::size_t i = 0; i < paths.size(); ++i) {
                    result.records[i] = read_one(paths[i], static_cast<std::uint32_t>(i), batching);
                }
            });
        },
        [&](RecordBatch& batch) {
            for (std::size_t i = 0; i < batch.used; ++i) consumer.take(batch.items[i]);
            consumer.end_batch();
        });
    return result;
}

}  // namespace qso::importer
