// Where the reader's bytes come from: a file, or memory for tests, fuzzers and
// benchmarks. A source hands out bytes in whatever amounts suit it; the reader
// does its own buffering.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/read_only_file.h"

namespace qso {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies up to `capacity` bytes into `buf`; returns how many, 0 only at the end.
    virtual std::size_t read(char* buf, std::size_t capacity) = 0;
    // Starts again at the first byte; false when the source cannot.
    virtual bool rewind() = 0;
};

// A file opened for reading. A read error throws EInOutError naming the path:
// a file cut short by an I/O fault must not pass for a complete one.
class FileByteSource final : public ByteSource {
public:
    // nullopt when the path cannot be opened for reading (or is a directory).
    static std::optional<FileByteSource> open(const std::string& path);

    FileByteSource(FileByteSource&& other) noexcept = default;
    FileByteSource& operator=(FileByteSource&& other) noexcept = default;
    FileByteSource(const FileByteSource&) = delete;
    FileByteSource& operator=(const FileByteSource&) = delete;
    ~FileByteSource() override = default;

    std::size_t read(char* buf, std::size_t capacity) override;
    bool rewind() override;
    const std::string& path() const { return path_; }

private:
    FileByteSource(platform::ReadOnlyFile file, std::string path)
        : file_(std::move(file)), path_(std::move(path)) {}

    platform::ReadOnlyFile file_;
    std::string path_;
};

// Bytes already in memory; the viewed text must outlive the source.
class MemoryByteSource final : public ByteSource {
public:
    explicit MemoryByteSource(std::string_view bytes) : all_(bytes), rest_(bytes) {}
    std::size_t read(char* buf, std::size_t capacity) override;
    bool rewind() override {
        rest_ = all_;
        return true;
    }

private:
    std::string_view all_;
    std::string_view rest_;
};

}  // namespace qso
