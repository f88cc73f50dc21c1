#include "adif/record_end_count.h"

#include <exception>
#include <system_error>

#include "adif/adif_reader.h"
#include "adif/byte_source.h"
#include "platform/file_status.h"

namespace qso {

namespace {

// Opens `path` for counting: a regular file only, so that a named pipe
// cannot hang it.
std::optional<platform::ReadOnlyFile> open_for_count(const std::string& path) {
    return platform::ReadOnlyFile::open_regular(path);
}

// Thrown by the source to unwind the reader.
struct Unreadable {};

// The file as the reader's bytes; a failed read or a stop request ends the
// count without a result.
class CountedFile final : public ByteSource {
public:
    CountedFile(platform::ReadOnlyFile& file, std::stop_token stop) : file_(file), stop_(std::move(stop)) {}
    std::size_t read(char* buf, std::size_t capacity) override {
        if (stop_.stop_requested()) throw Unreadable{};
        const std::optional<std::size_t> n = file_.read(buf, capacity);
        if (!n) throw Unreadable{};
        return *n;
    }
    bool rewind() override { return file_.rewind(); }

private:
    platform::ReadOnlyFile& file_;
    std::stop_token stop_;
};

class CountingSink final : public RecordSink {
public:
    void store_record(CapturedValues&) override {}
};

}  // namespace

std::optional<std::uint64_t> count_record_ends(platform::ReadOnlyFile& file, std::stop_token stop) {
    if (!file.rewind()) return std::nullopt;
    CountedFile source(file, std::move(stop));
    CountingSink sink;
    try {
        AdifReader reader(source, sink);
        reader.read_all();
        return reader.stats().records;
    } catch (const Unreadable&) {
        return std::nullopt;
    } catch (const std::exception&) {
        // A length the reader cannot take: a restore stops there too, so the
        // file's contacts are unknown.
        return std::nullopt;
    }
}

BackgroundRecordEndCount::BackgroundRecordEndCount(std::string path) : path_(std::move(path)) {
    std::optional<platform::ReadOnlyFile> file = open_for_count(path_);
    if (!file) return;
    counted_ = file->stamp();
    if (!counted_) return;
    try {
        thread_ = std::jthread([this, file = std::move(*file)](std::stop_token stop) mutable {
            count_ = count_record_ends(file, stop);
        });
    } catch (const std::system_error&) {
        counted_.reset();  // no thread to be had: result() counts instead
    }
}

std::optional<std::uint64_t> BackgroundRecordEndCount::result() {
    if (thread_.joinable()) thread_.join();
    std::optional<platform::ReadOnlyFile> file = open_for_count(path_);
    if (!file) {
        // No file, or plainly no regular file: nothing to count. There is a
        // regular file that cannot be opened: its contacts are unknown.
        return platform::kind_of(path_) == platform::EntryKind::regular ? std::nullopt
                                                                         : std::optional<std::uint64_t>(0);
    }
    const std::optional<platform::FileStamp> now = file->stamp();
    if (!now) return std::nullopt;
    if (counted_ && *counted_ == *now) return count_;
    return count_record_ends(*file);
}

}  // namespace qso
