#include "qsoimport/run_index.h"

#include <cstdlib>

#include "common/errors.h"
#include "common/text.h"

namespace qso::importer {

namespace {
constexpr char kSeparator = '\x1f';
}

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
    h ^= static_cast<std::uint64_t>(bucket) * 0x9e3779b97f4a7c15ULL;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

bool RunIndex::contains(std::string_view key, int seconds) const {
    if (slots_.empty()) return false;
    if (seconds < 0) return in_chain(key, -1, seconds);
    const std::int64_t high = (static_cast<std::int64_t>(seconds) + window_) / width();
    return in_chain(key, high, seconds) || (window_ > 0 && in_chain(key, high - 1, seconds));
}

bool RunIndex::in_chain(std::string_view key, std::int64_t bucket, int seconds) const {
    const std::uint64_t h = hash_of(key, bucket);
    if (!maybe(h >> 32)) return false;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.length == 0) return false;
        if (s.hash != h || s.length != key.size()) continue;
        if (std::string_view(keys_).substr(s.offset, s.length) != key) continue;
        if (seconds < 0 || std::abs(s.seconds - seconds) <= window_) return true;
    }
}

void RunIndex::add(std::string_view key, int seconds) {
    if (keys_.size() + key.size() > 0xFFFFFFFFULL) throw Error("too many contacts in one run");
    if ((used_ + 1) * 2 > slots_.size()) grow();
    Slot s;
    s.hash = hash_of(key, bucket_of(seconds));
    s.offset = static_cast<std::uint32_t>(keys_.size());
    s.length = static_cast<std::uint32_t>(key.size());
    s.seconds = seconds < 0 ? 0 : seconds;
    keys_.append(key);
    mark(s.hash >> 32);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = s.hash & mask;
    while (slots_[i].length != 0) i = (i + 1) & mask;
    slots_[i] = s;
    ++used_;
}

void RunIndex::grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    // Eight bits of filter a slot: some 6 % of the look-ups of a new
    // contact reach the table for nothing.
    filter_.assign(slots_.size() / 8, 0);
    filter_mask_ = filter_.size() - 1;
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.length == 0) continue;
        mark(s.hash >> 32);
        std::size_t i = s.hash & mask;
        while (slots_[i].length != 0) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

}  // namespace qso::importer
