#include "adif/record_end_count.h"

#include <exception>
#include <memory>

#include "adif/adif_reader.h"
#include "adif/byte_source.h"

namespace qso::adif {

namespace {

constexpr std::string_view kRecordEnd = "<eor";
// As large as the reader's blocks: few reads, and no more memory touched.
constexpr std::size_t kReadBlock = 256 << 10;

// Setting bit 0x20 turns the capitals into small letters and leaves each
// small letter as it is; no other byte becomes 'e', 'o' or 'r' that way.
constexpr unsigned char folded(char c) { return static_cast<unsigned char>(c) | 0x20U; }

// Bitwise, not short-circuit: no branch in the loop that calls it.
unsigned is_record_end(const char* p) {
    return static_cast<unsigned>(p[0] == '<') & static_cast<unsigned>(folded(p[1]) == 'e') &
           static_cast<unsigned>(folded(p[2]) == 'o') & static_cast<unsigned>(folded(p[3]) == 'r');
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

void RecordEndCounter::feed(std::string_view bytes) noexcept {
    std::size_t i = 0;
    // A record end begun in the previous block: its other bytes are letters,
    // so none of them can begin another one.
    while (matched_ > 0 && i < bytes.size()) {
        if (folded(bytes[i]) != static_cast<unsigned char>(kRecordEnd[matched_])) {
            matched_ = 0;
            break;
        }
        ++i;
        if (++matched_ == kRecordEnd.size()) {
            ++count_;
            matched_ = 0;
        }
    }
    if (matched_ > 0) return;  // the whole block continued it

    // A plain loop without early exits, which the compiler turns into vector
    // code: this runs over every byte of the old backup.
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    std::uint64_t found = 0;
    for (std::size_t j = i; j + kRecordEnd.size() <= n; ++j) found += is_record_end(p + j);
    count_ += found;

    // The longest tail of the block that begins a record end.
    for (std::size_t tail = kRecordEnd.size() - 1; tail > 0; --tail) {
        if (n - i < tail) continue;
        const char* t = p + n - tail;
        bool begins = true;
        for (std::size_t k = 0; k < tail && begins; ++k) {
            begins = k == 0 ? t[0] == '<' : folded(t[k]) == static_cast<unsigned char>(kRecordEnd[k]);
        }
        if (begins) {
            matched_ = tail;
            break;
        }
    }
}


std::optional<std::uint64_t> count_record_end_tags(platform::ReadOnlyFile& file, std::stop_token stop) {
    if (!file.rewind()) return std::nullopt;
    auto block = std::make_unique_for_overwrite<char[]>(kReadBlock);
    RecordEndCounter counter;
    for (;;) {
        if (stop.stop_requested()) return std::nullopt;
        const std::optional<std::size_t> n = file.read(block.get(), kReadBlock);
        if (!n) return std::nullopt;
        if (*n == 0) return counter.count();
        counter.feed(std::string_view(block.get(), *n));
    }
}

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

}  // namespace qso::adif
