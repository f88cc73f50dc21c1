// Bytes read at any offset: a file read at offsets, or bytes in memory (for
// the fuzzer). Readers check every offset against size() before reading.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/read_only_file.h"

namespace qso {

class RandomAccessBytes {
public:
    virtual ~RandomAccessBytes() = default;
    virtual std::uint64_t size() const = 0;
    // Fills `out` with `length` bytes from `offset`. Throws EInOutError when
    // they are not all there (the file shrank, or a read failed).
    virtual void read(std::uint64_t offset, std::size_t length, std::string& out) const = 0;
    // The same into `length` bytes at `to`, for a caller that gathers
    // several reads in one buffer of its own.
    virtual void read_into(std::uint64_t offset, std::size_t length, char* to) const;
};

// A file opened read-only; its size is taken once, when it is opened. Small
// reads are served from a cache of whole pages, so that reading a table's
// rows and memos costs a system call per page rather than several per row.
// The cache is direct-mapped (a page has one slot, its number modulo the
// slot count) and holds at most kCachedPages * kPageBytes (32 MiB: the memo
// file of a million contacts fits whole); only the slots that were used take
// memory.
class FileBytes final : public RandomAccessBytes {
public:
    // Throws EInOutError naming `path` when it cannot be opened.
    explicit FileBytes(const std::string& path);
    ~FileBytes() override = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    std::uint64_t size() const override { return size_; }
    void read(std::uint64_t offset, std::size_t length, std::string& out) const override;
    void read_into(std::uint64_t offset, std::size_t length, char* to) const override;
    // The reads made of the file itself so far (not those the cache served):
    // what reading costs in system calls, for tests that bound it.
    std::uint64_t file_reads() const { return file_reads_; }

    static constexpr std::size_t kPageBytes = 4096;
    static constexpr std::size_t kCachedPages = 8192;

private:
    static constexpr std::uint64_t kNoPage = ~std::uint64_t{0};

    // Reads exactly `length` bytes at `offset` from the file itself.
    void read_exact(std::uint64_t offset, std::size_t length, char* to) const;
    // The bytes of page `index` (a short last page is shorter).
    std::string_view page(std::uint64_t index) const;

    std::string path_;
    // read() is const: neither reading at an offset nor caching what was
    // read changes what the object shows.
    mutable std::optional<platform::ReadOnlyFile> file_;
    std::uint64_t size_ = 0;
    mutable std::uint64_t file_reads_ = 0;
    // Slot i holds page slot_page_[i] in cache_[i * kPageBytes ...]; the
    // cache is made at the first cached read, no larger than the file.
    mutable std::vector<std::uint64_t> slot_page_;
    mutable std::unique_ptr<char[]> cache_;  // left uninitialised: untouched slots stay unmapped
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
