// What both systems' ReplacementFile share: handing the file on.
#include "platform/replacement_file.h"

#include <utility>

namespace qso::platform {

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::exchange(other.temp_, std::string())),
      handle_(std::exchange(other.handle_, kNoHandle)),
      lock_(std::exchange(other.lock_, kNoHandle)),
      written_(other.written_),
      error_(std::move(other.error_)) {}

}  // namespace qso::platform
