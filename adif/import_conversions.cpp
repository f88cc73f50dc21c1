#include "adif/import_conversions.h"

#include "adif/restore_rules.h"
#include "common/text.h"

namespace qso::adif {

namespace {

// Characters [first, first + count) of `s`, counted from 0, cut at its end.
std::string_view piece(std::string_view s, std::size_t first, std::size_t count) {
    if (first >= s.size()) return {};
    return s.substr(first, count);
}

}  // namespace

void convert_date(std::string_view qso_date, std::string& out) {
    out.clear();
    // No date stays no date: the two separators alone would give a contact
    // without one the date "//", which no later backup or export undoes.
    if (qso_date.empty()) return;
    out.assign(piece(qso_date, 0, 4));
    out.push_back('/');
    out.append(piece(qso_date, 4, 2));
    out.push_back('/');
    out.append(piece(qso_date, 6, 2));
}

void convert_time(std::string_view time_on, std::string& out) {
    out.clear();
    if (time_on.size() != 6 && time_on.size() != 4) return;
    out.append(time_on.substr(0, 2));
    out.push_back(':');
    out.append(time_on.substr(2, 2));
    out.push_back(':');
    out.append(time_on.size() == 6 ? time_on.substr(4, 2) : std::string_view("00"));
}

void convert_band(std::string_view band, std::string& out) {
    out.assign(band);
    lower_ascii_in_place(out);
}

std::string_view restore_line_breaks(std::string_view value, std::string& out) {
    // Most values hold no LF at all; only those are looked at closer.
    const std::size_t first_lf = value.find('\n');
    if (first_lf == std::string_view::npos || value.find("\r\r\n", first_lf >= 2 ? first_lf - 2 : 0) == std::string_view::npos) {
        return value;
    }
    out.clear();
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The first CR of CR CR LF is the one the file added.
        if (value[i] == '\r' && i + 2 < value.size() && value[i + 1] == '\r' && value[i + 2] == '\n') continue;
        out.push_back(value[i]);
    }
    return out;
}

void captured_from_backup(std::string_view written, std::string& out) {
    out.clear();
    for (char c : written) {
        if (c == '\n') out.push_back('\r');
        if (!is_dropped_on_restore(static_cast<unsigned char>(c))) out.push_back(c);
    }
}

std::string_view restored_from_backup(std::string_view written, std::string& out) {
    // Nearly every value holds no control byte: it comes back as it went.
    bool control = false;
    for (char c : written) control |= static_cast<unsigned char>(c) < 32 || c == 127;
    if (!control) return written;
    std::string captured;
    captured_from_backup(written, captured);
    const std::string_view restored = restore_line_breaks(captured, out);
    if (restored.data() == captured.data()) out.swap(captured);
    return out;
}

void clean_up_address(std::string_view address, std::string& out) {
    out.clear();
    // Runs of CR shrink to one CR and runs of LF to one LF; the two passes
    // of the shrinking never interact, since a CR run and an LF run never
    // merge into one another.
    for (char c : address) {
        if ((c == '\r' || c == '\n') && !out.empty() && out.back() == c) continue;
        out.push_back(c);
    }
    // Each lone CR gets its LF, up to the first CR that already has one.
    // Count them first, then widen the text in place from its end, so a long
    // address costs one pass, not one shift per insertion.
    std::size_t lone = 0, stop = out.size();
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] != '\r') continue;
        if (i + 1 < out.size() && out[i + 1] == '\n') {
            stop = i;
            break;
        }
        ++lone;
    }
    if (lone == 0) return;
    std::size_t from = out.size(), to = out.size() + lone;
    out.resize(to);
    while (from > 0) {
        char c = out[--from];
        if (c == '\r' && from < stop) out[--to] = '\n';
        out[--to] = c;
    }
}

std::string_view choose_operator(std::string_view captured, std::string_view operator_callsign) {
    return trim(captured).empty() ? operator_callsign : captured;
}

std::string typed_callsign(std::string_view text) {
    std::string out;
    int characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // Control keys (Tab, Escape, ...) never put a character into the box.
        if (c < 0x20 || c == 0x7F) continue;
        // A UTF-8 continuation byte belongs to the character before it.
        if ((c & 0xC0) != 0x80) {
            if (characters == 15) break;
            ++characters;
        }
        out.push_back(to_upper_ascii(text[i]));
    }
    return out;
}

}  // namespace qso::adif
