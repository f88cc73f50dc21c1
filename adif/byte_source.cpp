#include "adif/byte_source.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/errors.h"

namespace qso::adif {

std::optional<FileByteSource> FileByteSource::open(const std::string& path) {
    std::optional<platform::ReadOnlyFile> file = platform::ReadOnlyFile::open(path);
    if (!file) return std::nullopt;
    return FileByteSource(std::move(*file), path);
}

std::size_t FileByteSource::read(char* buf, std::size_t capacity) {
    if (const std::optional<std::size_t> n = file_.read(buf, capacity)) return *n;
    throw EInOutError("Error reading " + path_ + ": " + file_.error_text());
}

// Only a file without a header is read twice; one that cannot be (a pipe
// whose first part was too long to keep) must not pass for an empty one.
bool FileByteSource::rewind() {
    if (file_.rewind()) return true;
    throw EInOutError(path_ + " has no header and cannot be read again from its start");
}

// The first call tells a file from a pipe: a pipe cannot be read at an
// offset, and says so at once without waiting for bytes.
std::optional<std::size_t> FileByteSource::read_at(std::uint64_t offset, char* buf, std::size_t capacity) {
    if (offsets_ == Offsets::Unreadable) return std::nullopt;
    if (const std::optional<std::size_t> n = file_.read_at(offset, buf, capacity)) {
        offsets_ = Offsets::Readable;
        return n;
    }
    if (offsets_ == Offsets::Untried) {
        offsets_ = Offsets::Unreadable;
        return std::nullopt;
    }
    throw EInOutError("Error reading " + path_ + ": " + file_.error_text());
}

std::size_t MemoryByteSource::read(char* buf, std::size_t capacity) {
    const std::size_t n = std::min(capacity, rest_.size());
    if (n != 0) std::memcpy(buf, rest_.data(), n);
    rest_.remove_prefix(n);
    return n;
}

}  // namespace qso::adif

namespace qso::adif {

std::optional<std::size_t> MemoryByteSource::read_at(std::uint64_t offset, char* buf, std::size_t capacity) {
    if (offset >= all_.size()) return 0;
    const std::size_t n = std::min(capacity, all_.size() - static_cast<std::size_t>(offset));
    if (n != 0) std::memcpy(buf, all_.data() + offset, n);
    return n;
}

}  // namespace qso::adif
