// The Paradox reader's rules: whatever the bytes, reading ends in rows or in
// one of our errors; rows come in Date, Time, Callsign byte order; positions
// past the column count are refused; no value is larger than the input could
// make it.
#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <tuple>

#include "common/errors.h"
#include "fuzz/invariants.h"
#include "log/paradox_cursor.h"
#include "log/table_format.h"

namespace qso::fuzz {

namespace {

// The longest text a typed value can give: a double's plain decimal form.
constexpr std::size_t kLongestTypedText = 400;

}  // namespace

std::string check_paradox_reader(std::string_view input) {
    if (input.size() < 2) return {};
    const std::size_t db_length = std::min<std::size_t>(
        static_cast<unsigned char>(input[0]) | (static_cast<std::size_t>(static_cast<unsigned char>(input[1])) << 8),
        input.size() - 2);
    const std::string_view db = input.substr(2, db_length);
    const std::string_view mb = input.substr(2 + db_length);
    try {
        ParadoxCursor cursor(std::make_unique<MemoryBytes>(db), mb.empty() ? nullptr : std::make_unique<MemoryBytes>(mb),
                             "fuzz.DB");
        if (detect_table_format(db) != TableFormat::Paradox) return "a table was read that detection does not call Paradox";
        const int columns = cursor.column_count();
        if (columns < 1 || columns > 255) return "column count " + std::to_string(columns);
        std::string previous[3];
        bool first = true;
        std::size_t rows = 0;
        while (cursor.next()) {
            if (++rows > input.size()) return "more rows than input bytes";
            std::string key[3];
            for (int p = 0; p < columns; ++p) {
                std::string_view v;
                try {
                    v = cursor.text(p);
                } catch (const EDatabaseError&) {
                    continue;  // a log column the table does not have
                }
                if (v.size() > std::max(input.size(), kLongestTypedText)) return "a value longer than the input";
                if (p < 3) key[p] = std::string(v);
            }
            if (!first && std::tie(key[0], key[1], key[2]) < std::tie(previous[0], previous[1], previous[2])) {
                return "rows out of Date, Time, Callsign order";
            }
            for (int i = 0; i < 3; ++i) previous[i] = std::move(key[i]);
            first = false;
        }
        try {
            (void)cursor.text(columns);
            return "a position past the column count was read";
        } catch (const EListError&) {
        }
    } catch (const Error&) {
        // A damaged or foreign table, reported by name: what the reader must do.
    } catch (const std::exception& e) {
        return std::string("an error outside the toolkit's own: ") + e.what();
    }
    return {};
}

}  // namespace qso::fuzz
