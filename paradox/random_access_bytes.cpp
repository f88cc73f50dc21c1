#include "paradox/random_access_bytes.h"

#include <cstring>

#include "common/errors.h"

namespace qso {

FileBytes::FileBytes(const std::string& path) : path_(path) {
    std::string error;
    file_ = platform::ReadOnlyFile::open_regular(path, &error);
    if (!file_) throw EInOutError(path + ": " + error);
    const std::optional<std::uint64_t> size = file_->size();
    if (!size) throw EInOutError(path + ": the size cannot be read");
    size_ = *size;
}

void FileBytes::read(std::uint64_t offset, std::size_t length, std::string& out) const {
    out.resize(length);
    std::size_t done = 0;
    while (done < length) {
        const std::optional<std::size_t> n = file_->read_at(offset + done, out.data() + done, length - done);
        if (!n) throw EInOutError(path_ + ": " + file_->error_text());
        if (*n == 0) throw EInOutError(path_ + ": the file ended early (was it shortened while being read?)");
        done += *n;
    }
}

void MemoryBytes::read(std::uint64_t offset, std::size_t length, std::string& out) const {
    if (offset > bytes_.size() || length > bytes_.size() - offset) {
        throw EInOutError("read past the end of the data");
    }
    out.assign(bytes_.substr(static_cast<std::size_t>(offset), length));
}

}  // namespace qso
