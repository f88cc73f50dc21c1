/*
 * Counts, for each upper-cased field name, the records carrying it, and keeps the first non-blank
 * value as an example cut to kExampleBytes. sorted() copies the counts into a std::map so the
 * names come out in order.
 */
#include "qsoimport/field_tally.h"

#include <algorithm>

#include "common/text.h"

namespace qso::importer {

void FieldTally::count(std::string_view name, std::string_view value, std::uint64_t record) {
    key_.assign(name);
    for (char& c : key_) c = to_upper_ascii(c);
    auto found = fields_.find(key_);
    if (found == fields_.end()) found = fields_.emplace(key_, FieldCount{}).first;
    FieldCount& f = found->second;
    // last_record starts at 0 and records are numbered from 1, so a name's first sighting always
    // counts.
    if (f.last_record == record) return;
    f.last_record = record;
    ++f.records;
    if (f.example.empty() && !trim(value).empty()) {
        // Cut before a character, never inside one.
        std::size_t cut = std::min(value.size(), kExampleBytes);
        while (cut < value.size() && cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
        f.example.assign(value.substr(0, cut));
    }
}

std::map<std::string, FieldCount> FieldTally::sorted() const {
    return std::map<std::string, FieldCount>(fields_.begin(), fields_.end());
}

}  // namespace qso::importer
