#include "adif/byte_source.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/errors.h"

namespace qso {

std::optional<FileByteSource> FileByteSource::open(const std::string& path) {
    std::optional<platform::ReadOnlyFile> file = platform::ReadOnlyFile::open(path);
    if (!file) return std::nullopt;
    return FileByteSource(std::move(*file), path);
}

std::size_t FileByteSource::read(char* buf, std::size_t capacity) {
    if (const std::optional<std::size_t> n = file_.read(buf, capacity)) return *n;
    throw EInOutError("Error reading " + path_ + ": " + file_.error_text());
}

bool FileByteSource::rewind() { return file_.rewind(); }

std::size_t MemoryByteSource::read(char* buf, std::size_t capacity) {
    const std::size_t n = std::min(capacity, rest_.size());
    if (n != 0) std::memcpy(buf, rest_.data(), n);
    rest_.remove_prefix(n);
    return n;
}

}  // namespace qso
