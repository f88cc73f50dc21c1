// The contacts added so far in one run, to find a later record of the same
// contact without asking the log. Keys live packed in one buffer; each day
// (the key's date) has a small table of its own holding only their places,
// so that the records of a file in date order keep meeting the same few
// cache lines instead of a table spread over tens of megabytes.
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
    bool contains(std::string_view key, int seconds);
    void add(std::string_view key, int seconds);

    std::size_t size() const { return used_; }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t offset = 0;  // of the key in keys_
        std::uint32_t length = 0;  // 0: an empty slot (a key is never empty)
        std::int32_t seconds = 0;
    };
    // The contacts of one day (keys up to their first separator alike).
    struct Day {
        std::uint32_t offset = 0, length = 0;  // the day's text in keys_; length 0: an empty place
        std::uint64_t hash = 0;
        std::vector<Slot> slots;
        std::size_t used = 0;
    };
    // A key's contacts are spread by time over buckets twice as wide as the
    // window, so a look-up reads two short chains (the span of times within
    // the window always meets two neighbouring buckets), however many
    // contacts one callsign has on one day.
    std::int64_t width() const { return window_ > 0 ? 2 * static_cast<std::int64_t>(window_) : 1; }
    std::int64_t bucket_of(int seconds) const { return seconds < 0 ? -1 : seconds / width(); }
    static std::uint64_t hash_of(std::string_view key, std::int64_t bucket);
    bool in_chain(const Day& day, std::string_view key, std::int64_t bucket, int seconds) const;
    // The day of `key`, made when `create`; nullptr when it has none yet.
    Day* day_of(std::string_view key, bool create);
    void grow_days();
    static void grow(std::vector<Slot>& slots);

    int window_;
    std::string keys_;
    std::vector<Day> days_;
    std::size_t days_used_ = 0;
    std::size_t last_day_ = SIZE_MAX;  // the place in days_ of the day asked for last
    std::size_t used_ = 0;
};

}  // namespace qso::importer
