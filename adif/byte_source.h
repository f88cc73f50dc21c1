// Where the reader's bytes come from: a file, or memory for tests, fuzzers and
// benchmarks. A source hands out bytes in whatever amounts suit it; the reader
// does its own buffering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/read_only_file.h"

namespace qso::adif {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies up to `capacity` bytes into `buf`; returns how many, 0 only at the end.
    virtual std::size_t read(char* buf, std::size_t capacity) = 0;
    // Starts again at the first byte; false when the source cannot.
    virtual bool rewind() = 0;
    // Copies up to `capacity` bytes from `offset` on without moving the
    // position read() uses; 0 at or past the end. nullopt when the source
    // cannot be read at an offset (a pipe): the reader then holds what it
    // needs to look ahead.
    virtual std::optional<std::size_t> read_at(std::uint64_t /*offset*/, char* /*buf*/, std::size_t /*capacity*/) {
        return std::nullopt;
    }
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
    // Throws EInOutError naming the path when the file cannot go back (a pipe).
    bool rewind() override;
    // A read error of a file that can be read at an offset throws as read() does.
    std::optional<std::size_t> read_at(std::uint64_t offset, char* buf, std::size_t capacity) override;
    const std::string& path() const { return path_; }

private:
    FileByteSource(platform::ReadOnlyFile file, std::string path)
        : file_(std::move(file)), path_(std::move(path)) {}

    platform::ReadOnlyFile file_;
    std::string path_;
    enum class Offsets : unsigned char { Untried, Readable, Unreadable };
    Offsets offsets_ = Offsets::Untried;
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
    std::optional<std::size_t> read_at(std::uint64_t offset, char* buf, std::size_t capacity) override;

private:
    std::string_view all_;
    std::string_view rest_;
};

}  // namespace qso::adif
