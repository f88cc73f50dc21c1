// The contacts added so far in one run, to find a later record of the same
// contact without asking the log. Keys live packed in one buffer and the
// table holds only their places, so a million contacts cost some 60 MB.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qso::importer {

class RunIndex {
public:
    // `window_seconds`: how far apart two times of the same contact may be.
    explicit RunIndex(int window_seconds) : window_(window_seconds) {}

    // The key of a contact: date, callsign upper-cased, band lower-cased and
    // mode family, and the time when it is not of the form HH:MM:SS
    // (`seconds` < 0), so that such a time matches only itself.
    static void make_key(std::string_view date, std::string_view callsign, std::string_view band,
                         std::string_view family, std::string_view time, int seconds, std::string& key);

    // Whether a contact of this key, at most the window from `seconds` (or
    // any, for a key that holds its time), has been added.
    bool contains(std::string_view key, int seconds) const;
    void add(std::string_view key, int seconds);

    std::size_t size() const { return used_; }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t offset = 0;  // of the key in keys_
        std::uint32_t length = 0;  // 0: an empty slot (a key is never empty)
        std::int32_t seconds = 0;
    };
    // A key's contacts are spread by time over buckets twice as wide as the
    // window, so a look-up reads two short chains (the span of times within
    // the window always meets two neighbouring buckets), however many
    // contacts one callsign has on one day.
    std::int64_t width() const { return window_ > 0 ? 2 * static_cast<std::int64_t>(window_) : 1; }
    std::int64_t bucket_of(int seconds) const { return seconds < 0 ? -1 : seconds / width(); }
    // A bit per (key, bucket) hash, small enough to stay in the processor's
    // cache: most look-ups of a new contact end here, without reading the
    // table, whose slots lie far apart in memory.
    bool maybe(std::uint64_t h) const { return (filter_[(h >> 6) & filter_mask_] >> (h & 63)) & 1U; }
    void mark(std::uint64_t h) { filter_[(h >> 6) & filter_mask_] |= std::uint64_t{1} << (h & 63); }
    static std::uint64_t hash_of(std::string_view key, std::int64_t bucket);
    bool in_chain(std::string_view key, std::int64_t bucket, int seconds) const;
    void grow();

    int window_;
    std::string keys_;
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    std::vector<std::uint64_t> filter_;
    std::size_t filter_mask_ = 0;
};

}  // namespace qso::importer
