// The backup file as the reader's bytes. Only a regular file is read: a named
// pipe with no writer would make the open wait, and a device such as
// /dev/zero would never end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "adif/byte_source.h"
#include "platform/read_only_file.h"

namespace qso {

class BackupSource final : public adif::ByteSource {
public:
    // nullopt when `path` cannot be opened for reading or is no regular
    // file; `error` then says why (the system's text, or "not a regular file").
    static std::optional<BackupSource> open(const std::string& path, std::string& error);

    // A read error throws EInOutError naming the path: a file cut short by an
    // I/O fault must not pass for a complete one.
    std::size_t read(char* buf, std::size_t capacity) override;
    bool rewind() override { return file_.rewind(); }

private:
    BackupSource(platform::ReadOnlyFile file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}

    platform::ReadOnlyFile file_;
    std::string path_;
};

}  // namespace qso
