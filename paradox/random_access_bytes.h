// Bytes read at any offset: a file read at offsets, or bytes in memory (for
// the fuzzer). Readers check every offset against size() before reading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/read_only_file.h"

namespace qso {

class RandomAccessBytes {
public:
    virtual ~RandomAccessBytes() = default;
    virtual std::uint64_t size() const = 0;
    // Fills `out` with `length` bytes from `offset`. Throws EInOutError when
    // they are not all there (the file shrank, or a read failed).
    virtual void read(std::uint64_t offset, std::size_t length, std::string& out) const = 0;
};

// A file opened read-only; its size is taken once, when it is opened.
class FileBytes final : public RandomAccessBytes {
public:
    // Throws EInOutError naming `path` when it cannot be opened.
    explicit FileBytes(const std::string& path);
    ~FileBytes() override = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    std::uint64_t size() const override { return size_; }
    void read(std::uint64_t offset, std::size_t length, std::string& out) const override;

private:
    std::string path_;
    // read() is const, and reading at an offset changes no state we keep.
    mutable std::optional<platform::ReadOnlyFile> file_;
    std::uint64_t size_ = 0;
};

class MemoryBytes final : public RandomAccessBytes {
public:
    explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    void read(std::uint64_t offset, std::size_t length, std::string& out) const override;

private:
    std::string_view bytes_;
};

}  // namespace qso
