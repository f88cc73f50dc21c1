/*
 * Byte sources that read exact lengths at given offsets, throwing EInOutError when they cannot.
 * FileBytes opens a regular file, takes its size once at opening and serves small reads from a
 * lazily built direct-mapped page cache. Reads longer than half a page, or reaching past the size
 * taken at opening, go straight to the file. MemoryBytes serves slices of the bytes it holds,
 * checking the bounds first.
 */
#include "paradox/random_access_bytes.h"

#include <algorithm>
#include <cstring>

#include "common/errors.h"

namespace qso {

// Fills a temporary string through read and then copies it out.
void RandomAccessBytes::read_into(std::uint64_t offset, std::size_t length, char* to) const {
    std::string bytes;
    read(offset, length, bytes);
    if (length != 0) std::memcpy(to, bytes.data(), length);
}

FileBytes::FileBytes(const std::string& path) : path_(path) {
    std::string error;
    file_ = platform::ReadOnlyFile::open_regular(path, &error);
    if (!file_) throw EInOutError(path + ": " + error);
    const std::optional<std::uint64_t> size = file_->size();
    if (!size) throw EInOutError(path + ": the size cannot be read");
    size_ = *size;
}

void FileBytes::read_exact(std::uint64_t offset, std::size_t length, char* to) const {
    std::size_t done = 0;
    // read_at may return fewer bytes than asked, so the loop continues from where it stopped,
    // counting each call in file_reads_. A return of 0 means the file ended before `length` bytes.
    while (done < length) {
        ++file_reads_;
        const std::optional<std::size_t> n = file_->read_at(offset + done, to + done, length - done);
        if (!n) throw EInOutError(path_ + ": " + file_->error_text());
        if (*n == 0) throw EInOutError(path_ + ": the file ended early (was it shortened while being read?)");
        done += *n;
    }
}

std::string_view FileBytes::page(std::uint64_t index) const {
    // The cache is built on first use with no more slots than the file has pages. Its memory is
    // left uninitialised because every slot starts out marked kNoPage.
    if (!cache_) {
        const std::uint64_t pages = (size_ + kPageBytes - 1) / kPageBytes;
        const std::size_t slots = static_cast<std::size_t>(std::min<std::uint64_t>(pages, kCachedPages));
        cache_ = std::make_unique_for_overwrite<char[]>(slots * kPageBytes);
        slot_page_.assign(slots, kNoPage);
    }
    // A page can only go into the slot given by its index modulo the slot count, so with 4 slots
    // pages 1 and 5 push each other out.
    const std::size_t slot = static_cast<std::size_t>(index % slot_page_.size());
    char* bytes = cache_.get() + slot * kPageBytes;
    const std::uint64_t start = index * kPageBytes;
    // The last page of the file may be shorter than kPageBytes.
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(kPageBytes, size_ - start));
    if (slot_page_[slot] != index) {
        // If read_exact throws, the partly filled slot must not still claim to hold its old page.
        slot_page_[slot] = kNoPage;  // until the read below has succeeded
        read_exact(start, length, bytes);
        slot_page_[slot] = index;
    }
    return {bytes, length};
}

void FileBytes::read(std::uint64_t offset, std::size_t length, std::string& out) const {
    out.resize(length);
    read_into(offset, length, out.data());
}

void FileBytes::read_into(std::uint64_t offset, std::size_t length, char* to) const {
    // Large reads gain nothing from the cache and would only push pages out;
    // a read past the size taken at opening goes to the file, which reports
    // how it ends.
    if (length > kPageBytes / 2 || offset > size_ || length > size_ - offset) {
        read_exact(offset, length, to);
        return;
    }
    // A read of at most half a page can cross one page boundary, so it copies from at most two
    // pages.
    std::size_t done = 0;
    while (done < length) {
        const std::uint64_t at = offset + done;
        const std::string_view p = page(at / kPageBytes);
        const std::size_t in_page = static_cast<std::size_t>(at % kPageBytes);
        const std::size_t n = std::min(length - done, p.size() - in_page);
        std::memcpy(to + done, p.data() + in_page, n);
        done += n;
    }
}

void MemoryBytes::read(std::uint64_t offset, std::size_t length, std::string& out) const {
    // The offset is checked first so that subtracting it from the size cannot wrap around.
    if (offset > bytes_.size() || length > bytes_.size() - offset) {
        throw EInOutError("read past the end of the data");
    }
    out.assign(bytes_.substr(static_cast<std::size_t>(offset), length));
}

}  // namespace qso
