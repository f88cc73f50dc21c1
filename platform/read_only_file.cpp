// What both systems' ReadOnlyFile share: owning the handle.
#include "platform/read_only_file.h"

#include <utility>

namespace qso::platform {

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)), error_(std::move(other.error_)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, kNoHandle);
        error_ = std::move(other.error_);
    }
    return *this;
}

ReadOnlyFile::~ReadOnlyFile() { close(); }

}  // namespace qso::platform
