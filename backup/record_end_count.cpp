#include "backup/record_end_count.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "common/unique_fd.h"

namespace qso {

namespace {

constexpr std::string_view kRecordEnd = "<eor";
constexpr std::size_t kReadBlock = 1 << 20;

// Opens `path` for counting; O_NONBLOCK so that a named pipe cannot hang it.
UniqueFd open_for_count(const std::string& path) {
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

// Setting bit 0x20 turns the capitals into small letters and leaves each
// small letter as it is; no other byte becomes 'e', 'o' or 'r' that way.
constexpr unsigned char folded(char c) { return static_cast<unsigned char>(c) | 0x20U; }

// Bitwise, not short-circuit: no branch in the loop that calls it.
unsigned is_record_end(const char* p) {
    return static_cast<unsigned>(p[0] == '<') & static_cast<unsigned>(folded(p[1]) == 'e') &
           static_cast<unsigned>(folded(p[2]) == 'o') & static_cast<unsigned>(folded(p[3]) == 'r');
}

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

std::optional<std::uint64_t> count_record_ends(int fd, std::stop_token stop) {
    auto block = std::make_unique_for_overwrite<char[]>(kReadBlock);
    RecordEndCounter counter;
    for (;;) {
        if (stop.stop_requested()) return std::nullopt;
        const ssize_t n = ::read(fd, block.get(), kReadBlock);
        if (n == 0) return counter.count();
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        counter.feed(std::string_view(block.get(), static_cast<std::size_t>(n)));
    }
}

std::optional<BackgroundRecordEndCount::Identity> BackgroundRecordEndCount::identify(const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    return Identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

BackgroundRecordEndCount::BackgroundRecordEndCount(std::string path) : path_(std::move(path)) {
    UniqueFd fd = open_for_count(path_);
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) return;
    counted_ = identify(st);
    if (!counted_) return;
    try {
        thread_ = std::jthread([this, fd = std::move(fd)](std::stop_token stop) {
            count_ = count_record_ends(fd.get(), stop);
        });
    } catch (const std::system_error&) {
        counted_.reset();  // no thread to be had: result() counts instead
    }
}

std::optional<std::uint64_t> BackgroundRecordEndCount::result() {
    if (thread_.joinable()) thread_.join();
    UniqueFd fd = open_for_count(path_);
    struct stat st {};
    if (!fd) {
        if (errno == ENOENT) return 0;
        // There is a file, but it cannot be opened: unless it is plainly no
        // regular file, its contacts are unknown.
        return ::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode) ? std::optional<std::uint64_t>(0)
                                                                        : std::nullopt;
    }
    if (::fstat(fd.get(), &st) != 0) return std::nullopt;
    const std::optional<Identity> now = identify(st);
    if (!now) return 0;
    const auto same = [](const Identity& a, const Identity& b) {
        return a.device == b.device && a.inode == b.inode && a.size == b.size &&
               a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
    };
    if (counted_ && same(*counted_, *now)) return count_;
    return count_record_ends(fd.get());
}

}  // namespace qso
