/*
 * Remembers the rows of one run so that later duplicates can be found. Keys are split by their
 * date part into days, each holding its own open-addressed table of slots. Every key text is
 * stored once in the shared keys_ string and referenced by a 32-bit offset and length. A timed
 * key's hash also mixes in a time bucket, so contains probes at most two chains and then compares
 * the seconds with window_. Each table grows before it is more than half full, which keeps probes
 * short and leaves an empty slot to end each one.
 */
#include "qsoimport/run_index.h"

#include <cstdlib>

#include "common/errors.h"
#include "common/text.h"

namespace qso::importer {

namespace {

// A control character keeps the fields apart, so "AB"+"C" and "A"+"BC" give different keys.
constexpr char kSeparator = '\x1f';

// The date is the key's first field; a key with no separator is all date.
std::string_view day_part(std::string_view key) {
    const std::size_t end = key.find(kSeparator);
    return end == std::string_view::npos ? key : key.substr(0, end);
}

// Linear probing from the hash's low bits until an empty slot.
template <class Slot>
void place(std::vector<Slot>& slots, const Slot& s) {
    // Needs a power-of-two size and at least one empty slot, which growing at half full keeps, or
    // the probe would not end.
    const std::size_t mask = slots.size() - 1;
    std::size_t i = s.hash & mask;
    while (slots[i].length != 0) i = (i + 1) & mask;
    slots[i] = s;
}

}  // namespace

// The callsign is upper-cased and the band lower-cased, so letter case never splits a key. The
// time text is appended only for an untimed record; a timed key leaves it out and is matched by
// its seconds instead.
void RunIndex::make_key(std::string_view date, std::string_view callsign, std::string_view band,
                        std::string_view family, std::string_view time, int seconds, std::string& key) {
    key.assign(date);
    key.push_back(kSeparator);
    for (char c : callsign) key.push_back(to_upper_ascii(c));
    key.push_back(kSeparator);
    for (char c : band) key.push_back(to_lower_ascii(c));
    key.push_back(kSeparator);
    key.append(family);
    if (seconds < 0) {
        key.push_back(kSeparator);
        key.append(time);
    }
}

std::uint64_t RunIndex::hash_of(std::string_view key, std::int64_t bucket) {
    // FNV-1a, then a final mix so that the low bits (the table's index) vary.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    // The bucket is mixed in after the key's bytes, so one key in two buckets lands on two chains;
    // days are hashed with bucket 0.
    h ^= static_cast<std::uint64_t>(bucket) * 0x9e3779b97f4a7c15ULL;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

RunIndex::Day* RunIndex::day_of(std::string_view key, bool create) {
    const std::string_view text = day_part(key);
    // A file in date order asks for the same day many times running.
    if (last_day_ != SIZE_MAX) {
        const Day& d = days_[last_day_];
        if (std::string_view(keys_).substr(d.offset, d.length) == text) return &days_[last_day_];
    }
    if (!days_.empty()) {
        const std::uint64_t h = hash_of(text, 0);
        const std::size_t mask = days_.size() - 1;
        for (std::size_t i = h & mask; days_[i].length != 0; i = (i + 1) & mask) {
            const Day& d = days_[i];
            if (d.hash == h && std::string_view(keys_).substr(d.offset, d.length) == text) {
                last_day_ = i;
                return &days_[i];
            }
        }
    }
    if (!create) return nullptr;
    // The first call grows the empty table to 64 slots. That table holds 32 days: adding a 33rd
    // gives (32+1)*2 = 66 > 64 and doubles it.
    if ((days_used_ + 1) * 2 > days_.size()) grow_days();
    // Offsets and lengths are 32-bit, so the shared key text must stay within that range.
    if (keys_.size() + text.size() > 0xFFFFFFFFULL) throw Error("too many contacts in one run");
    Day day;
    day.hash = hash_of(text, 0);
    day.offset = static_cast<std::uint32_t>(keys_.size());
    day.length = static_cast<std::uint32_t>(text.size());
    keys_.append(text);
    const std::size_t mask = days_.size() - 1;
    std::size_t i = day.hash & mask;
    while (days_[i].length != 0) i = (i + 1) & mask;
    days_[i] = std::move(day);
    ++days_used_;
    last_day_ = i;
    return &days_[i];
}

void RunIndex::grow_days() {
    std::vector<Day> old;
    old.swap(days_);
    days_.resize(old.empty() ? 64 : old.size() * 2);
    const std::size_t mask = days_.size() - 1;
    for (Day& d : old) {
        if (d.length == 0) continue;
        std::size_t i = d.hash & mask;
        while (days_[i].length != 0) i = (i + 1) & mask;
        days_[i] = std::move(d);
    }
    // Growing moves every day, so the cached position is dropped.
    last_day_ = SIZE_MAX;
}

bool RunIndex::contains(std::string_view key, int seconds) {
    const Day* day = day_of(key, false);
    if (!day) return false;
    if (seconds < 0) return in_chain(*day, key, -1, seconds);
    // Probes the chain of the bucket holding seconds + window_ and, when window_ is above 0, the
    // bucket below it; every slot found is still compared by its seconds.
    const std::int64_t high = (static_cast<std::int64_t>(seconds) + window_) / width();
    return in_chain(*day, key, high, seconds) || (window_ > 0 && in_chain(*day, key, high - 1, seconds));
}

// A probe ends at the first empty slot. Hash, then length, then text are compared. A timed key
// matches within window_ seconds: stored 50400 against asked 50460 with window 60 matches.
bool RunIndex::in_chain(const Day& day, std::string_view key, std::int64_t bucket, int seconds) const {
    if (day.slots.empty()) return false;
    const std::uint64_t h = hash_of(key, bucket);
    const std::size_t mask = day.slots.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot& s = day.slots[i];
        if (s.length == 0) return false;
        if (s.hash != h || s.length != key.size()) continue;
        if (std::string_view(keys_).substr(s.offset, s.length) != key) continue;
        if (seconds < 0 || std::abs(s.seconds - seconds) <= window_) return true;
    }
}

void RunIndex::add(std::string_view key, int seconds) {
    // Creating the day never yields null; a day_of() that grows the days table happens before this
    // day's slots are touched.
    Day& day = *day_of(key, true);
    if (keys_.size() + key.size() > 0xFFFFFFFFULL) throw Error("too many contacts in one run");
    // The first call gives 4 slots; 2 rows fit, and the third, with (2+1)*2 = 6 > 4, doubles them
    // to 8.
    if ((day.used + 1) * 2 > day.slots.size()) grow(day.slots);
    Slot s;
    s.hash = hash_of(key, bucket_of(seconds));
    s.offset = static_cast<std::uint32_t>(keys_.size());
    s.length = static_cast<std::uint32_t>(key.size());
    // An untimed key keeps its time in the key text, and in_chain never compares its seconds, so
    // the 0 stored here is not used.
    s.seconds = seconds < 0 ? 0 : seconds;
    keys_.append(key);
    place(day.slots, s);
    ++day.used;
    ++used_;
}

void RunIndex::grow(std::vector<Slot>& slots) {
    std::vector<Slot> old;
    old.swap(slots);
    // Most days of a long log hold a few contacts: start small.
    slots.assign(old.empty() ? 4 : old.size() * 2, Slot{});
    for (const Slot& s : old) {
        if (s.length != 0) place(slots, s);
    }
}

}  // namespace qso::importer
